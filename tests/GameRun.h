// SPDX-License-Identifier: MIT
// Picking a game and starting it as a user does, for tests that need a running game.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

// Picks an entry of the window's GameNames as a user does: open its list, move to the entry and
// press Enter, which is one pick however far the entry is from the current one.
inline bool pickGame(QWidget &window, const QString &name)
{
    auto *games = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
    const int wanted = games ? games->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (wanted < 0)
        return false;
    games->setFocus();
    games->showPopup();
    QWidget *popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    QWidget *list = popup->focusWidget() ? popup->focusWidget() : popup;
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < wanted; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    return games->currentText() == name;
}

// Picks the fake's first game and clicks Start; true when the game runs.
inline bool startGame(QWidget &window)
{
    if (!pickGame(window, QStringLiteral("Alpha")))
        return false;
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("StartButton")), Qt::LeftButton);
    return window.findChild<QPushButton *>(QStringLiteral("StopButton"))->isEnabled();
}
