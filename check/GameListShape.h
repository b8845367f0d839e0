// GameList's answer read by the shapes the contract accepts: an invalid value for no games, a
// lone text for one game, or a list of texts or of values that convert to text. Anything else
// (an item that is itself a list or a map, a value that is neither a list nor a text) breaks it.
#pragma once

#include <QStringList>
#include <QVariant>

struct GameListReading
{
    QStringList names;       // every name that could be read, in the controller's order
    QStringList violations;  // each way the answer breaks the accepted shapes
};

GameListReading readGameList(const QVariant &answer);
