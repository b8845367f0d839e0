// SPDX-License-Identifier: MIT
#include "TracingController.h"

#include "ControllerFailure.h"

#include <QMetaObject>

TracingController::TracingController(std::unique_ptr<kaleidon::Controller> inner, CallTrace &trace)
    : trace_(trace), inner_(std::move(inner))
{
    wakeHold_.setSingleShot(true);
    wakeHold_.setInterval(16);
    connect(&wakeHold_, &QTimer::timeout, this, &TracingController::closeBatchUnlessInCall);
    connect(inner_.get(), &kaleidon::Controller::OnSolenoid, this, [this](qint32 number, qint32 active) {
        note({true, number, active});
        emit OnSolenoid(number, active);
    }, Qt::DirectConnection);
    connect(inner_.get(), &kaleidon::Controller::OnStateChange, this, [this](qint32 state) {
        note({false, state, 0});
        emit OnStateChange(state);
    }, Qt::DirectConnection);
}

TracingController::~TracingController()
{
    inner_.reset();
    closeBatch();
}

QVariant TracingController::forward(Operation operation, const QVariantList &arguments)
{
    // Events raised before the call come before it in the trace.
    closeBatch();
    TraceEntry entry;
    entry.thread = traceThreadName();
    entry.operation = operationName(operation);
    entry.arguments = arguments;
    entry.at = trace_.now();
    inCall_ = true;
    try {
        try {
            entry.result = invokeOperation(*inner_, operation, arguments);
        } catch (...) {
            ControllerFailure::rethrowAsControllerError(entry.operation);
        }
    } catch (const kaleidon::ControllerError &error) {
        entry.failureCode = error.code();
        entry.failureDescription = error.description();
        finish(std::move(entry));
        throw;
    }
    const QVariant result = entry.result;
    finish(std::move(entry));
    return result;
}

void TracingController::finish(TraceEntry entry)
{
    inCall_ = false;
    entry.duration = trace_.now() - entry.at;
    trace_.add(std::move(entry));
    // Events raised while the call ran follow it, however long it ran.
    closeBatch();
}

void TracingController::note(RawEvent event)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (batch_.count++ == 0) {
            batch_.first = event;
            batch_.thread = traceThreadName();
            batch_.at = trace_.now();
        }
        batch_.last = event;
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
        wakeScheduled_ = true;
    }
    wakeHold_.start();
}

bool TracingController::closeBatch()
{
    Batch batch;
    {
        const std::lock_guard lock(mutex_);
        std::swap(batch, batch_);
        wakeScheduled_ = false;
    }
    if (batch.count == 0)
        return false;
    TraceEntry entry;
    entry.at = batch.at;
    entry.thread = batch.thread;
    entry.eventCount = batch.count;
    entry.firstEvent = traced(batch.first);
    entry.lastEvent = traced(batch.last);
    trace_.add(std::move(entry));
    return true;
}

TracedEvent TracingController::traced(const RawEvent &event)
{
    if (event.solenoid)
        return {QStringLiteral("OnSolenoid"), {event.first, event.second}};
    return {QStringLiteral("OnStateChange"), {event.first}};
}
