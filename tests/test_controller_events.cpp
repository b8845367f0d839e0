// SPDX-License-Identifier: MIT
// How the window takes a controller's events: batches that come paced from the controller's host
// are handed on at the next turn of the event loop, not held for the window's own frame as well.
#include "ControllerEvents.h"
#include "ForwardingController.h"

#include <QCoreApplication>
#include <QTest>

#include <vector>

namespace {

// A controller whose events come in batches, as the proxy to the controller's host hands them on.
class BatchingController : public ForwardingController
{
public:
    bool deliverBatchesTo(ControllerEventSink sink) override
    {
        sink_ = std::move(sink);
        return true;
    }
    void deliver(const std::vector<ControllerEvent> &batch) { sink_(batch); }

protected:
    QVariant forward(Operation, const QVariantList &) override { return {}; }

private:
    ControllerEventSink sink_;
};

// Turns of the event loop that run whatever is due now, without waiting for anything.
void turnsWithoutWaiting()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

}  // namespace

class ControllerEventsTest : public QObject
{
    Q_OBJECT

private slots:
    void aPacedBatchIsHandedOnAtOnceAfterTheLast();
};

void ControllerEventsTest::aPacedBatchIsHandedOnAtOnceAfterTheLast()
{
    BatchingController controller;
    ControllerEvents events;
    std::vector<qint32> handed;
    int slices = 0;
    events.listenTo(controller, {[&](qint32 number, qint32) { handed.push_back(number); }, [](qint32) {},
                                 [&] { ++slices; }});
    controller.deliver({{ControllerEvent::Solenoid, 1, 1}, {ControllerEvent::Solenoid, 2, 0}});
    QTRY_COMPARE(handed.size(), std::size_t(2));
    // The next batch comes well within a frame of the first, as the host sends one after a
    // frame's wait of its own: it is handed on in the next turns, without a frame's wait.
    controller.deliver({{ControllerEvent::Solenoid, 3, 1}});
    turnsWithoutWaiting();
    QCOMPARE(handed, (std::vector<qint32>{1, 2, 3}));
    QCOMPARE(slices, 2);
    // Batches that arrive in one turn make one slice.
    controller.deliver({{ControllerEvent::Solenoid, 4, 1}});
    controller.deliver({{ControllerEvent::StateChange, 1, 0}, {ControllerEvent::Solenoid, 5, 1}});
    turnsWithoutWaiting();
    QCOMPARE(handed, (std::vector<qint32>{1, 2, 3, 4, 5}));
    QCOMPARE(slices, 3);
}

QTEST_GUILESS_MAIN(ControllerEventsTest)
#include "test_controller_events.moc"
