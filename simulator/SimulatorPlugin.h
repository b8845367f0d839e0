// SPDX-License-Identifier: MIT
// The plugin through which the bench finds the simulated controller.
#pragma once

#include <kaleidon/ControllerFactory.h>

#include <QObject>

class SimulatorPlugin : public QObject, public kaleidon::ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "simulator.json")
    Q_INTERFACES(kaleidon::ControllerFactory)

public:
    std::unique_ptr<kaleidon::Controller> createController(const QString &programId) override;
};
