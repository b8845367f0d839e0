// Picking a game and starting it as a user does, for tests that need a running game.
#pragma once

#include "WindowFixture.h"

#include <QComboBox>
#include <QPushButton>

// Picks a game in GameNames with the keyboard (each Up or Down is the user's pick).
inline bool pickGame(WindowFixture &fixture, const QString &name)
{
    auto *games = fixture.control<QComboBox>("GameNames");
    const int wanted = games->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (wanted < 0)
        return false;
    games->setFocus();
    while (games->currentIndex() != wanted)
        QTest::keyClick(games, games->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    return games->currentText() == name;
}

// Picks the fake's first game and clicks Start; true when the game runs.
inline bool startGame(WindowFixture &fixture)
{
    if (!pickGame(fixture, QStringLiteral("Alpha")))
        return false;
    fixture.click("StartButton");
    return fixture.control<QPushButton>("StopButton")->isEnabled();
}
