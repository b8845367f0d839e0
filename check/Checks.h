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
};
void checkGames(Probe &probe, const EventWatch &watch, GroupSink &sink, int count, GameRuns &runs);

void checkDialogs(Probe &probe, CaseResult &result);
