// SPDX-License-Identifier: MIT
// Shrinks a failing call sequence to a shortest one that still breaks the same property: calls
// are removed first (halves, then quarters, down to single calls), then the values simplified
// (pool entries, which change every call that shares them at once, then each call's own value).
#pragma once

#include "SequenceRun.h"

#include <QDeadlineTimer>

#include <functional>

struct Shrunk
{
    CallSequence sequence;
    Breach breach;
    int attempts = 0;    // sequences run while shrinking
    bool complete = true;  // false: the deadline came first, and a shorter one may exist
};

// run: runs a candidate, as runSequence does. simplestGame: the value a game shrinks to.
Shrunk shrinkSequence(const CallSequence &failing, const Breach &breach,
                      const std::function<std::optional<Breach>(const CallSequence &)> &run,
                      const QString &simplestGame, QDeadlineTimer deadline);
