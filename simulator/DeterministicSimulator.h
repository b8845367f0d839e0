// SPDX-License-Identifier: MIT
// The simulator as scripts and their golden files want it, served for its own program
// identifier: a fixed seed, and the default settings in a file of its own that goes with it, so
// that neither the user's settings nor chance change what a recorded session fires.
#pragma once

#include "SimulatedController.h"

#include <QTemporaryDir>

inline const QString deterministicSimulatorId = QStringLiteral("Kaleidon.Simulator.Deterministic");

namespace detail {
// Made before the simulator that keeps its settings in it, and removed after it.
struct PrivateSettingsFolder
{
    QTemporaryDir folder;
};
}  // namespace detail

class DeterministicSimulator : private detail::PrivateSettingsFolder, public SimulatedController
{
public:
    static constexpr quint32 seed = 1;

    DeterministicSimulator()
        : SimulatedController(SimulatorOptions{false, seed, folder.filePath(QStringLiteral("settings.ini"))})
    {
    }
};
