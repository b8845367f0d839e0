// The plugin interface through which the bench creates a controller.
//
// A controller plugin is a Qt plugin whose root object implements ControllerFactory and whose
// JSON metadata lists the program identifiers it serves, for example:
//     { "programIds": [ "Kaleidon.Controller" ] }
// declared with Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "controller.json").
#pragma once

#include <kaleidon/Controller.h>

#include <QString>
#include <QtPlugin>

#include <memory>

namespace kaleidon {

class ControllerFactory
{
public:
    virtual ~ControllerFactory() = default;
    // Creates a new controller for one of the plugin's program identifiers, owned by the caller.
    // Throws ControllerError when it cannot.
    virtual std::unique_ptr<Controller> createController(const QString &programId) = 0;
};

}  // namespace kaleidon

#define KaleidonControllerFactory_iid "org.kaleidon.ControllerFactory/1.0"
Q_DECLARE_INTERFACE(kaleidon::ControllerFactory, KaleidonControllerFactory_iid)
