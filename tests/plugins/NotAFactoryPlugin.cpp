// SPDX-License-Identifier: MIT
// A plugin whose metadata names the controller interface and an identifier, but whose root object
// is no controller factory: its author left out the base class and Q_INTERFACES.
#include <kaleidon/ControllerFactory.h>

#include <QObject>

class NotAFactoryPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "not-a-factory.json")
};

#include "NotAFactoryPlugin.moc"
