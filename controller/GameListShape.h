// SPDX-License-Identifier: MIT
// Reads the value a controller's GameList returns, as the contract allows it to be shaped.
//
// Taken: an invalid value (no games), a list of values that convert to text, or one lone text
// (one game). Anything else breaks the contract: a value neither a list nor a text, and list
// items that are themselves lists or maps, or nothing, or no text at all. What could be taken
// is taken; each breach is described, so that whoever reads the list can say so.
#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

struct GameListShape
{
    QStringList names;       // the game names taken, in the controller's order
    QStringList violations;  // one sentence for each breach of the contract
};

GameListShape readGameList(const QVariant &games);

// A value a controller returned whose type cannot cross from the controller host to the bench:
// only its type's name travels, so that the bench reads it as the same breach of the contract
// as it would read the value itself.
struct ForeignValue
{
    QString typeName;
};
QDataStream &operator<<(QDataStream &out, const ForeignValue &value);
QDataStream &operator>>(QDataStream &in, ForeignValue &value);
Q_DECLARE_METATYPE(ForeignValue)

// GameList's value made ready to cross between processes, read by readGameList exactly as the
// value itself: what the channel carries stays as it is, an item that converts to text becomes
// that text, and anything else a ForeignValue of its type.
QVariant gameListForTransfer(const QVariant &games);
