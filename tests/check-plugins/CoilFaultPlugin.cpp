// SPDX-License-Identifier: MIT
// The deterministic simulator with one fault, as a change to a controller would bring one in:
// coil 3 never reports firing. Served for the deterministic simulator's own program identifier,
// so a script written for the simulator runs on it unchanged.
#include "DeterministicSimulator.h"
#include "ForwardingController.h"

#include <kaleidon/ControllerFactory.h>

namespace {

constexpr qint32 silentCoil = 3;

class CoilFaultController : public ForwardingController
{
public:
    CoilFaultController()
    {
        // Passed on from the simulator's own thread, as it raises them: their order is kept.
        connect(&simulator_, &kaleidon::Controller::OnSolenoid, this, [this](qint32 number, qint32 active) {
            if (number != silentCoil)
                emit OnSolenoid(number, active);
        }, Qt::DirectConnection);
        connect(&simulator_, &kaleidon::Controller::OnStateChange, this,
                [this](qint32 state) { emit OnStateChange(state); }, Qt::DirectConnection);
    }

protected:
    QVariant forward(Operation operation, const QVariantList &arguments) override
    {
        return invokeOperation(simulator_, operation, arguments);
    }

private:
    DeterministicSimulator simulator_;
};

}  // namespace

class CoilFaultPlugin : public QObject, public kaleidon::ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "coil-fault.json")
    Q_INTERFACES(kaleidon::ControllerFactory)

public:
    std::unique_ptr<kaleidon::Controller> createController(const QString &) override
    {
        return std::make_unique<CoilFaultController>();
    }
};

#include "CoilFaultPlugin.moc"
