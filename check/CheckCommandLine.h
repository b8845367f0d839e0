// SPDX-License-Identifier: MIT
// kaleidon-check's command line.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct CheckOptions
{
    QString programId = QStringLiteral("Kaleidon.Controller");
    QString pluginFile;  // empty: the plugin the bench would find for programId
    int games = -1;      // -1: every listed game
    std::chrono::milliseconds slowBound{100};
    bool dialogs = false;
    QString junitFile;
    QString jsonFile;
    // --script: run these scripts instead of the conformance checks.
    QStringList scripts;
    QString golden;
    bool rebaseline = false;
    bool rebaselineMissing = false;
    bool programIdGiven = false;  // scripts name their own program identifier unless this is set
};

struct ParsedCommandLine
{
    std::optional<CheckOptions> options;  // empty: exit with `status` after printing `message`
    int status = 0;
    QString message;
};

ParsedCommandLine parseCheckCommandLine(const QStringList &arguments);
