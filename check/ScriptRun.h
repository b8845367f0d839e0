// SPDX-License-Identifier: MIT
// Runs a script against a fresh controller in a supervised host and records, per step, what the
// step caused: the lines its calls read or failed with, then the solenoid and state changes
// that came before the controller went quiet, in their order and without their times.
#pragma once

#include "IsolatedController.h"
#include "Script.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct StepRecord
{
    int number = 0;
    QString did;
    QStringList saw;
};

struct ScriptRecord
{
    QList<StepRecord> steps;
    // Set when the run could not go through every step: no controller, or it was lost.
    std::optional<QString> stopped;
};

// host names the plugin and the program identifier to create.
ScriptRecord runScript(const script::Script &script, IsolationOptions host);
