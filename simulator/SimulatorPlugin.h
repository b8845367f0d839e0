// The plugin through which the bench finds the simulated controller.
#pragma once

#include "ControllerFactory.h"

#include <QObject>

class SimulatorPlugin : public QObject, public ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "simulator.json")
    Q_INTERFACES(ControllerFactory)

public:
    std::unique_ptr<Controller> createController(const QString &programId) override;
};
