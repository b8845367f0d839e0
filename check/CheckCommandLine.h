// kaleidon-check's command line.
#pragma once

#include "Groups.h"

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
    // Set in a child process that runs one part of the run for its parent.
    std::optional<Group> childGroup;
    QString gameToRun;
};

struct ParsedCommandLine
{
    std::optional<CheckOptions> options;  // empty: exit with `status` after printing `message`
    int status = 0;
    QString message;
};

ParsedCommandLine parseCheckCommandLine(const QStringList &arguments);

// The hidden option that makes this program run one part of the run and report it to its parent.
QString childGroupOption();

// The arguments that give a child process the same controller to check.
QStringList controllerArguments(const CheckOptions &options);
