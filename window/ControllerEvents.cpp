// SPDX-License-Identifier: MIT
#include "ControllerEvents.h"

#include "ForwardingController.h"
#include <kaleidon/Controller.h>

#include <QMetaObject>

namespace {

// Checking the clock costs more than handing on an event, so it is read once per this many.
constexpr std::size_t eventsBetweenClockReads = 512;
// A buffer grown by a burst is given back when idle once it holds more than this many events.
constexpr std::size_t keptCapacity = 1 << 16;

}  // namespace

ControllerEvents::ControllerEvents(const QWidget *shownOn) : frame_(shownOn, [this] { deliverFrame(); }) {}

ControllerEvents::~ControllerEvents() = default;

void ControllerEvents::listenTo(kaleidon::Controller &controller, ControllerEventHandlers handlers)
{
    handlers_ = std::move(handlers);
    // A batch at a time where the controller has them: one lock and one copy per batch.
    auto *batched = dynamic_cast<ForwardingController *>(&controller);
    // The controller's host holds its events for a frame and sends them a batch a frame: waiting
    // for the window's own frame as well would show them a frame later still.
    sourcePaced_ = batched && batched->deliverBatchesTo([this](ControllerEventBatch events) { collect(events); });
    if (sourcePaced_)
        return;
    // Direct connections: the events are collected on the thread that raises them, without
    // one queued call per event that would swamp the window's queue during a flood.
    connect(&controller, &kaleidon::Controller::OnSolenoid, this,
            [this](qint32 number, qint32 active) {
                const Event event{Event::Solenoid, number, active};
                collect({&event, 1});
            },
            Qt::DirectConnection);
    connect(&controller, &kaleidon::Controller::OnStateChange, this,
            [this](qint32 state) {
                const Event event{Event::StateChange, state, 0};
                collect({&event, 1});
            },
            Qt::DirectConnection);
}

void ControllerEvents::collect(ControllerEventBatch events)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        pending_.insert(pending_.end(), events.begin(), events.end());
        wake = !std::exchange(wakeScheduled_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, &ControllerEvents::askForFrame, Qt::QueuedConnection);
}

void ControllerEvents::askForFrame()
{
    if (sourcePaced_)
        frame_.requestNow();
    else
        frame_.request();
}

void ControllerEvents::deliverFrame()
{
    if (deliverSlice())
        continueFloodSoon();
    if (std::exchange(unshown_, false) && handlers_.afterSlice)
        handlers_.afterSlice();
}

void ControllerEvents::continueFlood()
{
    floodContinues_ = false;
    if (deliverSlice())
        continueFloodSoon();
    // What this slice handed on is shown at the next frame.
    frame_.request();
}

void ControllerEvents::continueFloodSoon()
{
    // Queued, so that input and painting come first; one continuation at a time.
    if (!std::exchange(floodContinues_, true))
        QMetaObject::invokeMethod(this, &ControllerEvents::continueFlood, Qt::QueuedConnection);
}

bool ControllerEvents::deliverSlice()
{
    const auto deadline = std::chrono::steady_clock::now() + sliceBudget;
    for (;;) {
        if (next_ == taken_.size() && !takePending())
            return false;
        const std::size_t end = std::min(taken_.size(), next_ + eventsBetweenClockReads);
        for (; next_ < end; ++next_)
            deliver(taken_[next_]);
        unshown_ = true;
        if (std::chrono::steady_clock::now() >= deadline)
            return true;
    }
}

bool ControllerEvents::takePending()
{
    taken_.clear();
    next_ = 0;
    const std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        // Cleared under the lock, so that the next event collected asks for a frame.
        wakeScheduled_ = false;
        releaseSpareCapacity();
        return false;
    }
    taken_.swap(pending_);
    return true;
}

void ControllerEvents::releaseSpareCapacity()
{
    if (pending_.capacity() > keptCapacity)
        std::vector<Event>().swap(pending_);
    if (taken_.capacity() > keptCapacity)
        std::vector<Event>().swap(taken_);
}

void ControllerEvents::deliver(const Event &event) const
{
    switch (event.type) {
    case Event::Solenoid:
        handlers_.solenoid(event.first, event.second);
        break;
    case Event::StateChange:
        handlers_.stateChange(event.first);
        break;
    }
}
