// SPDX-License-Identifier: MIT
// kaleidon-check's command line.
#pragma once

#include "SanitizerRun.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct ExploreOptions
{
    bool enabled = false;
    quint64 seed = 0;         // the campaign's; the same seed gives the same sequences
    bool seedGiven = false;
    int sequences = 200;      // at most this many (the time budget may end it sooner)
    int steps = 30;           // calls per sequence
    int seconds = 0;          // 0: no time budget
    int jobs = 0;             // 0: one per core
    int shard = 1, shards = 1;  // runs the shard-th of `shards` slices of the campaign
    QString traceFile;        // where a shortest failing sequence is written; empty: the default name
};

struct CheckOptions
{
    QString programId = QStringLiteral("Kaleidon.Controller");
    QString pluginFile;  // empty: the plugin the bench would find for programId
    int games = -1;      // -1: every listed game
    std::chrono::milliseconds slowBound{100};
    std::chrono::seconds timeout{300};  // the whole run's; the cases not run by then are reported so
    bool dialogs = false;
    bool allowNoStart = false;  // a controller that cannot start here is no failure of `games`
    QStringList required;       // cases whose skip fails the run
    QStringList environment;    // NAME=VALUE, for the controller's host only
    ExploreOptions explore;
    QString junitFile;
    QString jsonFile;
    // --script: run these scripts instead of the conformance checks.
    QStringList scripts;
    QString golden;
    bool rebaseline = false;
    bool rebaselineMissing = false;
    bool programIdGiven = false;
    // --replay: replay these traces instead of the conformance checks.
    QStringList replays;
    bool backtrace = false;  // a crashing host dumps a core, and its report has the backtrace
    Sanitizer sanitizer = Sanitizer::None;  // the hosts run with this sanitizer's runtime
    bool waitForDebugger = false;  // each host waits for a debugger before it loads the plugin
    QString onlyCase;        // --case: this case alone is run and reported
};

struct ParsedCommandLine
{
    std::optional<CheckOptions> options;  // empty: exit with `status` after printing `message`
    int status = 0;
    QString message;
};

// knownCases: the names --require accepts (besides "all").
ParsedCommandLine parseCheckCommandLine(const QStringList &arguments, const QStringList &knownCases);
