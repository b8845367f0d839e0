// SPDX-License-Identifier: MIT
// The plugin interface through which the bench creates a controller, and the SDK's version.
//
// A controller plugin is a Qt plugin whose root object implements ControllerFactory and whose
// JSON metadata lists the program identifiers it serves, for example:
//     { "programIds": [ "Kaleidon.Controller" ] }
// declared with Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "controller.json").
//
// Versions: the SDK is versioned MAJOR.MINOR.PATCH. The major version is the contract's: it
// changes whenever Controller, ControllerError or ControllerFactory change in a way that a plugin
// built before would not survive (a member added, removed or changed, a signal changed). The
// interface id carries it, so a plugin built for another major version is refused before its
// library is loaded. Minor and patch versions add and fix without breaking a built plugin.
#pragma once

#include <kaleidon/Controller.h>

#include <QString>
#include <QtPlugin>

#include <memory>

// The SDK version a plugin is compiled against.
#define KALEIDON_CONTROLLER_SDK_VERSION_MAJOR 1
#define KALEIDON_CONTROLLER_SDK_VERSION_MINOR 0
#define KALEIDON_CONTROLLER_SDK_VERSION_PATCH 0
#define KALEIDON_CONTROLLER_SDK_VERSION "1.0.0"

// The interface id: the interface's name, a slash, and the contract's major version.
#define KALEIDON_CONTROLLER_FACTORY_IID "org.kaleidon.ControllerFactory/1"

// What a plugin puts after IID in its Q_PLUGIN_METADATA: the interface id, and the SDK version
// the plugin is built with, recorded in the plugin's metadata under "URI". It is for
// Q_PLUGIN_METADATA alone; anywhere else use KALEIDON_CONTROLLER_FACTORY_IID.
#define KaleidonControllerFactory_iid KALEIDON_CONTROLLER_FACTORY_IID URI KALEIDON_CONTROLLER_SDK_VERSION

namespace kaleidon {

// Default visibility, as ControllerError has, so that its type information is shared too.
class Q_DECL_EXPORT ControllerFactory
{
public:
    virtual ~ControllerFactory() = default;
    // Creates a new controller for one of the plugin's program identifiers, owned by the caller.
    // Throws ControllerError when it cannot. Events the controller emits before this returns
    // reach nobody: start emitting threads in StartEmulation, not in a constructor.
    virtual std::unique_ptr<Controller> createController(const QString &programId) = 0;
};

}  // namespace kaleidon

Q_DECLARE_INTERFACE(kaleidon::ControllerFactory, KALEIDON_CONTROLLER_FACTORY_IID)
