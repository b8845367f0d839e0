// SPDX-License-Identifier: MIT
// Wraps any controller and records each call it passes on, before it runs and once it ended, and
// its events (in batches, or each on its own), in a CallTrace. Also the one place where whatever else a controller throws becomes a ControllerError,
// so that both the bench's modes trace and fail alike.
#pragma once

#include "CallTrace.h"
#include "ForwardingController.h"

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TracingController : public ForwardingController
{
    Q_OBJECT

public:
    // A breach of the contract that no call's outcome shows: what ("event-after-stop", "slow-call"),
    // a sentence for the user, and how many more of its kind were seen.
    using BreachReport = std::function<void(const QString &what, const QString &message, qint64 count)>;
    // A call other than a dialog that takes longer than this breaks the contract's time bound.
    static constexpr std::chrono::milliseconds slowCallBound{100};

    TracingController(std::unique_ptr<kaleidon::Controller> inner, CallTrace &trace, BreachReport breach = {});
    // Destroys the inner controller first: events it raises while it goes are still traced.
    ~TracingController() override;

    kaleidon::Controller &inner() const { return *inner_; }
    // The call in progress, or else the last one made: "StartEmulation".
    const QString &lastOperation() const { return lastOperation_; }

    // The inner controller's batches, each traced as one batch, where it has them.
    bool deliverBatchesTo(ControllerEventSink sink) override;

protected:
    QVariant forward(Operation operation, const QVariantList &arguments) override;

private:
    struct StampedEvent
    {
        ControllerEvent event;
        QString thread;
        std::chrono::microseconds at;
    };
    struct Batch
    {
        qint64 count = 0;
        ControllerEvent first{};
        ControllerEvent last{};
        QString thread;
        std::chrono::microseconds at{0};
        std::vector<StampedEvent> every;  // when the trace has a line for every event
        qint64 afterStop = 0;             // raised after StopEmulation returned, before a new start
        ControllerEvent firstAfterStop{};
    };

    // Records the events raised while the call ran, then its outcome.
    void finish(TraceRecord outcome, std::chrono::microseconds started, Operation operation, const QString &call);
    // Any thread.
    void note(ControllerEventBatch events);
    // Writes the events noted so far as one entry, if any; runs on the controller's owning thread.
    bool closeBatch();
    void writeEveryEvent(const std::vector<StampedEvent> &events);
    // The wake after a batch of events: events raised during a call are written after the call.
    void closeBatchUnlessInCall();
    // While events keep coming, the next batch is taken a frame later rather than at once, so a
    // steady stream wakes the owning thread a few dozen times a second, not at every turn.
    void holdWakes();
    static TracedEvent traced(const ControllerEvent &event);

    CallTrace &trace_;
    std::unique_ptr<kaleidon::Controller> inner_;
    bool inCall_ = false;  // the owning thread only
    QString lastOperation_;  // the owning thread only
    BreachReport breach_;
    std::atomic<bool> stopped_{false};  // StopEmulation returned and no StartEmulation followed yet
    std::mutex mutex_;
    Batch batch_;                 // guarded by mutex_
    bool wakeScheduled_ = false;  // guarded by mutex_
    QTimer wakeHold_;             // the owning thread only
};
