// SPDX-License-Identifier: MIT
// Runs the calls of a recorded trace again, in order and back to back, in a fresh controller host,
// and says where the run first differs from the recording, or that the recorded crash, hang or
// stray throw came again at the recorded call.
#pragma once

#include "CaseResult.h"
#include "IsolatedController.h"
#include "TraceFormat.h"

#include <QString>
#include <QStringList>

// The host to replay against: host's plugin file and program identifier when set, else the
// trace's own. The case is named after traceFile. When no controller could be created at all,
// loadFailure says why.
CaseResult replayTrace(const QString &traceFile, const Trace &trace, IsolationOptions host, QString *loadFailure);

struct ReplayRun
{
    QStringList traceFiles;
    QString programId;   // empty: each trace's own
    QString pluginFile;  // empty: each trace's own
    QString junitFile;
    QString jsonFile;
    QStringList environment;  // NAME=VALUE, for the controller's host only: its setup
    bool backtrace = false;
    Sanitizer sanitizer = Sanitizer::None;
};

// Replays each trace as a case of its own and reports them as every other run is reported; the
// exit status: 0 each replayed as recorded, 1 one differed or reproduced its fault, 2 a trace or
// its plugin could not be read or loaded.
int runReplays(const ReplayRun &run);
