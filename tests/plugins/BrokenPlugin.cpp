// A controller plugin whose metadata is fine but whose library cannot be loaded: it needs a
// symbol that no library defines.
#include "ControllerFactory.h"

#include <QObject>

extern "C" int kaleidon_symbol_nobody_defines;

class BrokenPlugin : public QObject, public ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "broken.json")
    Q_INTERFACES(ControllerFactory)

public:
    std::unique_ptr<Controller> createController(const QString &) override
    {
        return kaleidon_symbol_nobody_defines ? nullptr : nullptr;
    }
};

int *brokenPluginNeeds = &kaleidon_symbol_nobody_defines;

#include "BrokenPlugin.moc"
