// SPDX-License-Identifier: MIT
// Everything the simulator lets its user set, with the values a first run starts from.
#pragma once

#include <QString>
#include <QtGlobal>

struct SimulatorSettings
{
    // Directories, by default under the user's data directory (see defaultSettings()).
    QString romPath, nvramPath, samplePath, configPath, imagePath;

    qint32 buttonNumbering = 1;  // non-zero: cabinet switches 5 to 8; zero: -2, -3, -4, -1
    qint32 mechanicsHandling = 0;  // see MechanicsMode
    bool keyboardEnabled = false;
    // The display window.
    bool titleShown = true;
    bool frameShown = true;
    bool dmdOnly = false;
    bool doubleSized = false;
    qint32 borderX = 6;
    qint32 borderY = 6;
    qint32 windowX = 420;
    qint32 windowY = 60;

    bool operator==(const SimulatorSettings &) const = default;
};

// The settings of a first run: the defaults above and the directories under the user's data
// directory.
SimulatorSettings defaultSettings();
