// SPDX-License-Identifier: MIT
// Where everything goes in the display window, worked out from the settings alone.
#pragma once

#include "SimulatorSettings.h"

#include <QRect>
#include <QSize>

inline constexpr int dmdColumns = 128;
inline constexpr int dmdRows = 32;
// The strip below the dots has one row of lamps for solenoids and one for switches.
inline constexpr int stripLamps = 32;

struct DisplayLayout
{
    int dotPitch;    // pixels from one dot to the next
    int frameWidth;  // the window's own frame, drawn when the title bar is hidden
    QRect dots;      // the dot matrix
    QRect strip;     // the indicator strip; empty with the display only
    QSize size;      // the window's client area
};

// The largest border drawn, in pixels: a wider one would only make a window bigger than a screen.
inline constexpr int maxBorder = 200;

DisplayLayout displayLayout(const SimulatorSettings &settings);
