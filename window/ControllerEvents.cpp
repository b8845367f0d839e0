#include "ControllerEvents.h"

#include <kaleidon/Controller.h>

#include <QMetaObject>

namespace {

// Checking the clock costs more than handing on an event, so it is read once per this many.
constexpr std::size_t eventsBetweenClockReads = 512;
// A buffer grown by a burst is given back when idle once it holds more than this many events.
constexpr std::size_t keptCapacity = 1 << 16;

}  // namespace

ControllerEvents::ControllerEvents(QObject *parent) : QObject(parent) {}

ControllerEvents::~ControllerEvents() = default;

void ControllerEvents::listenTo(const kaleidon::Controller &controller, ControllerEventHandlers handlers)
{
    handlers_ = std::move(handlers);
    // Direct connections: the events are collected on the thread that raises them, without
    // one queued call per event that would swamp the window's queue during a flood.
    connect(&controller, &kaleidon::Controller::OnSolenoid, this,
            [this](qint32 number, qint32 active) { collect({Event::Solenoid, number, active}); },
            Qt::DirectConnection);
    connect(&controller, &kaleidon::Controller::OnStateChange, this,
            [this](qint32 state) { collect({Event::StateChange, state, 0}); }, Qt::DirectConnection);
}

void ControllerEvents::collect(Event event)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(event);
        wake = !std::exchange(wakeScheduled_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, &ControllerEvents::drain, Qt::QueuedConnection);
}

void ControllerEvents::drain()
{
    const auto deadline = std::chrono::steady_clock::now() + sliceBudget;
    bool delivered = false;
    for (;;) {
        if (next_ == taken_.size() && !takePending())
            break;
        const std::size_t end = std::min(taken_.size(), next_ + eventsBetweenClockReads);
        for (; next_ < end; ++next_)
            deliver(taken_[next_]);
        delivered = true;
        if (std::chrono::steady_clock::now() >= deadline) {
            // Time is up: let input and painting in, and carry on in the next slice.
            QMetaObject::invokeMethod(this, &ControllerEvents::drain, Qt::QueuedConnection);
            break;
        }
    }
    if (delivered && handlers_.afterSlice)
        handlers_.afterSlice();
}

bool ControllerEvents::takePending()
{
    taken_.clear();
    next_ = 0;
    const std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        // Cleared under the lock, so the next event collected schedules a new drain.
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
    switch (event.kind) {
    case Event::Solenoid:
        handlers_.solenoid(event.first, event.second);
        break;
    case Event::StateChange:
        handlers_.stateChange(event.first);
        break;
    }
}
