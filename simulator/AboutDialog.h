// SPDX-License-Identifier: MIT
// The simulator's about box: its version, and the game selected.
#pragma once

#include <QDialog>

struct Game;

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // game is the selected game, or nullptr when none is selected.
    explicit AboutDialog(const Game *game, QWidget *parent = nullptr);

    // The text the box shows.
    static QString text(const Game *game);
};
