// SPDX-License-Identifier: MIT
// The sizes the texts a controller gives the bench may have: its paths, its game names and list,
// and the descriptions of its failures. Each bound is far past what a real controller returns, so
// a text past it is a fault (a missing terminator, a runaway loop), and is refused before anything
// copies it: a refused text fails its call as a breach of the contract, in both modes alike, and
// an allowed one costs the bench and the host a few times its size at most.
#pragma once

#include "Operation.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace kaleidon {
class ControllerError;
}

namespace textBounds {

// In characters (UTF-16 code units, as QString counts them).
inline constexpr qsizetype longestPath = 64 * 1024;              // RomPath() ... ImagePath()
inline constexpr qsizetype longestGameName = 4 * 1024;           // one game of GameList()
inline constexpr qsizetype longestGameList = 4 * 1024 * 1024;    // GameList() whole: its texts, one more for each item
inline constexpr qsizetype longestErrorText = 64 * 1024;         // a ControllerError's description, a stray exception's text

// Throws a ControllerFailure::Error (OversizedText) that names the call, the size and the bound
// when operation's result holds a text past its bound.
void checkResult(Operation operation, const QVariant &result);

// Throws the same when the failure's description is past its bound; operation names the call.
void checkFailure(const QString &operation, const kaleidon::ControllerError &failure);
// The same for the text (what()) of an exception of another type that a controller threw; read as
// it is, so that a text past the bound is never copied.
void checkThrownText(const QString &operation, const QString &type, const char *text);

}  // namespace textBounds
