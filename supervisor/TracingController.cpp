// SPDX-License-Identifier: MIT
#include "TracingController.h"

#include "ControllerFailure.h"
#include "TextBounds.h"

#include <QMetaObject>

// Passes calls to the inner controller and writes a Call line before and an Outcome line after,
// with the events raised in between placed between them. Events may come on any thread: note
// gathers them in batch_ under mutex_ and queues a wake, and closeBatch writes them on the owning
// thread. The signals are connected directly, so the raising thread's name and time are recorded
// and the event is noted before it is passed on. The timer limits wakes in a steady stream to
// about 62 a second (1000 / 16). The trace is held by reference and must outlive this object.
TracingController::TracingController(std::unique_ptr<kaleidon::Controller> inner, CallTrace &trace,
                                     BreachReport breach)
    : trace_(trace), inner_(std::move(inner)), breach_(std::move(breach))
{
    wakeHold_.setSingleShot(true);
    wakeHold_.setInterval(16);
    connect(&wakeHold_, &QTimer::timeout, this, &TracingController::closeBatchUnlessInCall);
    connect(inner_.get(), &kaleidon::Controller::OnSolenoid, this, [this](qint32 number, qint32 active) {
        const ControllerEvent event{ControllerEvent::Solenoid, number, active};
        note({&event, 1});
        emit OnSolenoid(number, active);
    }, Qt::DirectConnection);
    connect(inner_.get(), &kaleidon::Controller::OnStateChange, this, [this](qint32 state) {
        const ControllerEvent event{ControllerEvent::StateChange, state, 0};
        note({&event, 1});
        emit OnStateChange(state);
    }, Qt::DirectConnection);
}

TracingController::~TracingController()
{
    // Left to member order, batch_ and mutex_ would be destroyed before inner_, and an event
    // raised by its destructor would reach note without them. The batch is closed afterwards to
    // write such events.
    inner_.reset();
    closeBatch();
}

QVariant TracingController::forward(Operation operation, const QVariantList &arguments)
{
    // Events raised before the call come before it in the trace.
    closeBatch();
    TraceRecord call;
    call.kind = TraceKind::Call;
    call.thread = traceThreadName();
    call.operation = operationName(operation);
    call.arguments = arguments;
    call.at = trace_.now();
    // Written before the call runs: a call that takes the bench down with it is in the file.
    TraceRecord outcome;
    outcome.kind = TraceKind::Outcome;
    outcome.thread = call.thread;
    outcome.operation = call.operation;
    const std::chrono::microseconds started = call.at;
    // Taken while call is still whole, since the next line moves it away; finish needs the text
    // for a slow-call report.
    const QString shownCall = call.readable();
    outcome.call = trace_.add(std::move(call));
    inCall_ = true;
    lastOperation_ = outcome.operation;
    // Cleared before the controller runs, so events raised while it starts do not count as late.
    // It is set again only once StopEmulation has returned without failing.
    if (operation == Operation::StartEmulation)
        stopped_ = false;
    QVariant result;
    // The inner try turns whatever was thrown into a ControllerError; the outer one records it and
    // throws it on. The result is checked inside, so an oversized one becomes a failed outcome and
    // is not written to the trace.
    try {
        try {
            result = invokeOperation(*inner_, operation, arguments);
            textBounds::checkResult(operation, result);
        } catch (...) {
            ControllerFailure::rethrowAsControllerError(outcome.operation);
        }
    } catch (const kaleidon::ControllerError &error) {
        outcome.failure = TracedFailure::of(error);
        finish(std::move(outcome), started, operation, shownCall);
        throw;
    }
    outcome.returned = true;
    outcome.result = QJsonValue::fromVariant(result);
    // From here on, until the next start, the controller raises nothing.
    if (operation == Operation::StopEmulation)
        stopped_ = true;
    finish(std::move(outcome), started, operation, shownCall);
    return result;
}

void TracingController::finish(TraceRecord outcome, std::chrono::microseconds started, Operation operation,
                               const QString &call)
{
    inCall_ = false;
    // Events raised while the call ran come between it and its outcome, however long it ran.
    closeBatch();
    outcome.at = trace_.now();
    outcome.duration = outcome.at - started;
    // Whole milliseconds, rounded down: 100.9 ms counts as 100 and passes the bound of 100, while
    // 101 ms is reported.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.duration);
    // A call that crashed or hung has a failure of its own; its time is the bench's waiting.
    const bool answered = !outcome.failure || outcome.failure->kind == FailureKind::Controller
                          || outcome.failure->kind == FailureKind::Stray;
    trace_.add(std::move(outcome));
    if (answered && took > slowCallBound && !waitsForUser(operation) && breach_)
        breach_(QStringLiteral("slow-call"),
                QStringLiteral("%1 took %2 ms, over the contract's bound of %3 ms")
                    .arg(call).arg(took.count()).arg(slowCallBound.count()),
                1);
}

bool TracingController::deliverBatchesTo(ControllerEventSink sink)
{
    // Returns false when the inner controller has no batches to give. Where it has, a batch is
    // noted before the sink sees it, as with single signals.
    auto *batched = dynamic_cast<ForwardingController *>(inner_.get());
    return batched && batched->deliverBatchesTo([this, sink = std::move(sink)](ControllerEventBatch events) {
        note(events);
        sink(events);
    });
}

void TracingController::note(ControllerEventBatch events)
{
    if (events.empty())
        return;
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        // The batch bears the time and thread of its first event, even if later ones come from
        // other threads.
        if (batch_.count == 0) {
            batch_.first = events.front();
            batch_.thread = traceThreadName();
            batch_.at = trace_.now();
        }
        batch_.count += qint64(events.size());
        batch_.last = events.back();
        // Judged when the event is raised, not when the batch is written, so one raised during
        // StopEmulation and written after it is not late.
        if (stopped_) {
            if (batch_.afterStop == 0)
                batch_.firstAfterStop = events.front();
            batch_.afterStop += qint64(events.size());
        }
        if (trace_.everyEvent()) {
            const QString thread = traceThreadName();
            const std::chrono::microseconds at = trace_.now();
            for (const ControllerEvent &event : events)
                batch_.every.push_back({event, thread, at});
        }
        // exchange returns the old flag, so only the first note since the last batch was taken
        // queues a wake; later ones join that batch.
        wake = !std::exchange(wakeScheduled_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, &TracingController::closeBatchUnlessInCall, Qt::QueuedConnection);
}

void TracingController::closeBatchUnlessInCall()
{
    // A call that runs an event loop brings this wake inside it: the call closes the batch itself.
    if (!inCall_ && closeBatch())
        holdWakes();
}

void TracingController::holdWakes()
{
    {
        const std::lock_guard lock(mutex_);
        // No wake is queued here; the flag only stops note from queuing one while the timer runs.
        // After a batch at 0 ms, events at 3 and 9 ms are written together at 16 ms.
        wakeScheduled_ = true;
    }
    wakeHold_.start();
}

bool TracingController::closeBatch()
{
    Batch batch;
    {
        const std::lock_guard lock(mutex_);
        // Swapping and clearing the flag under one lock means an event noted just afterwards opens
        // a new batch and queues its own wake. Writing happens outside the lock, so raising
        // threads do not wait for it.
        std::swap(batch, batch_);
        wakeScheduled_ = false;
    }
    if (batch.count == 0)
        return false;
    // One report covers the batch: with 2 late events among 5, it names the first late one and
    // gives 2 as the count.
    if (batch.afterStop > 0 && breach_)
        breach_(QStringLiteral("event-after-stop"),
                QStringLiteral("%1 arrived after StopEmulation returned").arg(readableEvent(traced(batch.firstAfterStop))),
                batch.afterStop);
    if (!batch.every.empty()) {
        writeEveryEvent(batch.every);
        return true;
    }
    TraceRecord record;
    record.kind = TraceKind::Events;
    record.at = batch.at;
    record.thread = batch.thread;
    record.count = batch.count;
    record.first = traced(batch.first);
    record.last = traced(batch.last);
    trace_.add(std::move(record));
    return true;
}

void TracingController::writeEveryEvent(const std::vector<StampedEvent> &events)
{
    for (const StampedEvent &event : events) {
        TraceRecord record;
        record.kind = TraceKind::Event;
        record.at = event.at;
        record.thread = event.thread;
        record.count = 1;
        record.first = traced(event.event);
        trace_.add(std::move(record));
    }
}

TracedEvent TracingController::traced(const ControllerEvent &event)
{
    // A state change has one argument; its second field is only filler and is left out.
    if (event.type == ControllerEvent::Solenoid)
        return {QStringLiteral("OnSolenoid"), {event.first, event.second}};
    return {QStringLiteral("OnStateChange"), {event.first}};
}
