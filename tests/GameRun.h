// Picking a game and starting it as a user does, for tests that need a running game.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QTest>

// Picks a game in the window's GameNames with the keyboard (each Up or Down is the user's pick).
inline bool pickGame(QWidget &window, const QString &name)
{
    auto *games = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
    const int wanted = games ? games->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    if (wanted < 0)
        return false;
    games->setFocus();
    while (games->currentIndex() != wanted)
        QTest::keyClick(games, games->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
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
