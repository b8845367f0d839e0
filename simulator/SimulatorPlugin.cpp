// SPDX-License-Identifier: MIT
#include "SimulatorPlugin.h"

#include "SimulatedController.h"

std::unique_ptr<kaleidon::Controller> SimulatorPlugin::createController(const QString &)
{
    // The real thing: wall-clock time, a fresh seed each run, the user's own settings file.
    return std::make_unique<SimulatedController>();
}
