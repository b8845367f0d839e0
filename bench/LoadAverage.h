// SPDX-License-Identifier: MIT
// The machine's one-minute load average, printed beside a benchmark's figures: other work on the
// machine takes the cores a figure was measured on.
#pragma once

#include <fstream>
#include <string>

inline std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string average;
    return file >> average ? average : std::string("unknown");
}
