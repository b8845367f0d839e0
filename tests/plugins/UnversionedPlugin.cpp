// SPDX-License-Identifier: MIT
// A plugin built before the SDK had versions: its interface id ends in "1.0" and it records none.
#include "RefusedPlugin.h"

class UnversionedPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.kaleidon.ControllerFactory/1.0" FILE "unversioned.json")
};

#include "UnversionedPlugin.moc"
