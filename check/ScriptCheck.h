// SPDX-License-Identifier: MIT
// kaleidon-check --script: runs each script in a fresh supervised host, judges it against its
// golden file (or writes one), and gives one report for all of them.
#pragma once

#include "IsolationOptions.h"

#include <QString>
#include <QStringList>

struct ScriptCheckOptions
{
    QStringList scripts;
    QString golden;        // with one script: its golden file; empty: beside the script
    bool rebaseline = false;         // write every golden file from this run
    bool rebaselineMissing = false;  // write only the golden files that do not exist
    QString programId;     // empty: the one each script's header names
    QString pluginFile;    // empty: the plugin the bench finds for the program identifier
    QString junitFile;
    QStringList environment;  // NAME=VALUE, for the controller's host only: its setup
    bool backtrace = false;
    Sanitizer sanitizer = Sanitizer::None;
};

// Prints the report; 0 every step as expected, 1 a step differs (or passed unexpectedly),
// 2 a script or golden file cannot be read, or no controller could be created.
int runScriptChecks(const ScriptCheckOptions &options);
