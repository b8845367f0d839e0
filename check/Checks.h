// SPDX-License-Identifier: MIT
// The cases themselves, each asking the controller through a Probe and judging the answers.
#pragma once

#include "CaseResult.h"
#include "EventWatch.h"
#include "Probe.h"

#include <QStringList>

// A case that may fail, and the sink told which case the next calls belong to.
CaseResult beginCase(GroupSink &sink, const QString &name);

void checkReads(Probe &probe, CaseResult &result);
void checkSettings(Probe &probe, CaseResult &result);
void checkGameList(Probe &probe, CaseResult &result);

// One run of the listed games decides three cases.
struct GameRuns
{
    CaseResult games, stop, events;
    QStringList ran;  // the games that started and stopped cleanly
    // Cabinet switches of the numbering not in use that SetSwitch refused with ControllerError.
    QList<qint32> otherNumberingRefused;
    qint32 numberingInUse = 1;  // what ButtonNumbering() gave while they were refused
};
struct GameRunSettings
{
    int games = -1;             // how many of the listed games to run; -1 all
    bool allowNoStart = false;  // no game starting is no failure
};
void checkGames(Probe &probe, const EventWatch &watch, GroupSink &sink, const GameRunSettings &settings,
                GameRuns &runs);

// A second controller created in the same host process after the first was destroyed, then
// storms of calls while game runs: SetSwitch, pause and resume, and a stop amid a storm.
void checkStress(Probe &probe, ControllerProxy &proxy, const EventWatch &watch, const QString &game, CaseResult &result);

// Every member of the contract in every state a controller can be put in, each state in a host of
// its own (made with host), so that a crash in one leaves the others checked.
// Throws TimeLimitReached once deadline has passed.
void checkStates(const IsolationOptions &host, GroupSink &sink, CaseResult &result, QDeadlineTimer deadline);

void checkDialogs(Probe &probe, CaseResult &result);
