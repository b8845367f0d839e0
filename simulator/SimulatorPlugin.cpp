// SPDX-License-Identifier: MIT
#include "SimulatorPlugin.h"

#include "DeterministicSimulator.h"

std::unique_ptr<kaleidon::Controller> SimulatorPlugin::createController(const QString &programId)
{
    if (programId == deterministicSimulatorId)
        return std::make_unique<DeterministicSimulator>();
    // The real thing: wall-clock time, a fresh seed each run, the user's own settings file.
    return std::make_unique<SimulatedController>();
}
