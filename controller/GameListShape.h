// SPDX-License-Identifier: MIT
// Reads the value a controller's GameList returns, as the contract allows it to be shaped.
//
// Taken: an invalid value (no games), a list of values that convert to text, or one lone text
// (one game). Anything else breaks the contract: a value neither a list nor a text, and list
// items that are themselves lists or maps, or nothing, or no text at all. What could be taken
// is taken; each breach is described, so that whoever reads the list can say so.
#pragma once

#include <QStringList>
#include <QVariant>

struct GameListShape
{
    QStringList names;       // the game names taken, in the controller's order
    QStringList violations;  // one sentence for each breach of the contract
};

GameListShape readGameList(const QVariant &games);
