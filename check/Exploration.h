// SPDX-License-Identifier: MIT
// kaleidon-check --explore: a campaign of random call sequences, each in a fresh host, run by
// several hosts at once; the first failing sequence (the lowest in the campaign's order) is shrunk
// to a shortest one, written as a trace that --replay runs again, and reported as the explore case.
#pragma once

#include "CaseResult.h"
#include "CheckCommandLine.h"
#include "IsolatedController.h"
#include "SequenceShrink.h"

#include <QDeadlineTimer>

#include <optional>

struct ExploreOutcome
{
    CaseResult result;          // the explore case
    int sequencesRun = 0;
    int jobs = 1;
    double exploreSeconds = 0;  // until the campaign ended or a failure was found
    double shrinkSeconds = 0;
    std::optional<Shrunk> shrunk;
    bool cutByRunDeadline = false;  // the run's time limit ended the campaign before its end
};

// traceFile: where the shortest failing sequence is written as a trace (empty: nowhere).
// runDeadline: the whole run's time limit, which ends the exploration as its own budget does.
ExploreOutcome explore(const ExploreOptions &options, const IsolationOptions &host, const QString &traceFile,
                       QDeadlineTimer runDeadline = QDeadlineTimer::Forever);

// How many sequences the shard runs of a campaign of `sequences`: those whose index i has
// i % shards == shard - 1.
int sequencesInShard(int sequences, int shard, int shards);
