// SPDX-License-Identifier: MIT
// Keeps the simulator's settings between runs, in a settings file of its own.
#pragma once

#include "SimulatorSettings.h"

#include <QString>

class SettingsStore
{
public:
    // The file is filePath, or the user's own settings file when it is empty.
    explicit SettingsStore(const QString &filePath = {});

    // kaleidon-simulator/settings.ini under the user's configuration directory.
    static QString userSettingsFile();

    QString filePath() const { return filePath_; }
    // The kept settings; a setting never kept reads as its default.
    SimulatorSettings load() const;
    // Writes the settings that differ between before and after, and only those. Returns why they
    // could not be kept, or nothing when they were.
    QString saveChanges(const SimulatorSettings &before, const SimulatorSettings &after) const;

private:
    QString filePath_;
};
