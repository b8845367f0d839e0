// SPDX-License-Identifier: MIT
// A controller plugin whose metadata is fine but whose library cannot be loaded: it needs a
// symbol that no library defines.
#include <kaleidon/ControllerFactory.h>

#include <QObject>

extern "C" int kaleidon_symbol_nobody_defines;

class BrokenPlugin : public QObject, public kaleidon::ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "broken.json")
    Q_INTERFACES(kaleidon::ControllerFactory)

public:
    std::unique_ptr<kaleidon::Controller> createController(const QString &) override
    {
        return kaleidon_symbol_nobody_defines ? nullptr : nullptr;
    }
};

int *brokenPluginNeeds = &kaleidon_symbol_nobody_defines;

#include "BrokenPlugin.moc"
