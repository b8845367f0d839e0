#include "SimulatorPlugin.h"

#include "SimulatedController.h"

std::unique_ptr<Controller> SimulatorPlugin::createController(const QString &)
{
    return std::make_unique<SimulatedController>();
}
