// SPDX-License-Identifier: MIT
// Wraps any controller and records each call it passes on, before it runs and once it ended, and
// its events (in batches, or each on its own), in a CallTrace. Also the one place where whatever else a controller throws becomes a ControllerError,
// so that both the bench's modes trace and fail alike.
#pragma once

#include "CallTrace.h"
#include "ForwardingController.h"

#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

class TracingController : public ForwardingController
{
    Q_OBJECT

public:
    TracingController(std::unique_ptr<kaleidon::Controller> inner, CallTrace &trace);
    // Destroys the inner controller first: events it raises while it goes are still traced.
    ~TracingController() override;

    kaleidon::Controller &inner() const { return *inner_; }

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
    };

    // Records the events raised while the call ran, then its outcome.
    void finish(TraceRecord outcome, std::chrono::microseconds started);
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
    std::mutex mutex_;
    Batch batch_;                 // guarded by mutex_
    bool wakeScheduled_ = false;  // guarded by mutex_
    QTimer wakeHold_;             // the owning thread only
};
