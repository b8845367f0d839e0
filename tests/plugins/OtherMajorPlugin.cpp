// SPDX-License-Identifier: MIT
// A plugin built for a later major version of the SDK: its interface id and recorded version say 2.
#include "RefusedPlugin.h"

class OtherMajorPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.kaleidon.ControllerFactory/2" URI "2.3.0" FILE "other-major.json")
};

#include "OtherMajorPlugin.moc"
