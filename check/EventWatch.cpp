// SPDX-License-Identifier: MIT
#include "EventWatch.h"

#include <QEventLoop>
#include <QTimer>

QString WatchedEvent::text() const
{
    return solenoid ? QStringLiteral("OnSolenoid(%1, %2)").arg(first).arg(second)
                    : QStringLiteral("OnStateChange(%1)").arg(first);
}

EventWatch::EventWatch(kaleidon::Controller &controller)
{
    // Raised: seen on the raising thread itself, so that an event raised after a call returned
    // counts as such, however late it would be handled.
    const auto raisedEvent = [this](bool solenoid, qint32 first, qint32 second) {
        record(WatchedEvent{solenoid, first, second});
    };
    connect(&controller, &kaleidon::Controller::OnSolenoid, this,
            [raisedEvent](qint32 number, qint32 active) { raisedEvent(true, number, active); }, Qt::DirectConnection);
    connect(&controller, &kaleidon::Controller::OnStateChange, this,
            [raisedEvent](qint32 state) { raisedEvent(false, state, 0); }, Qt::DirectConnection);
}

void EventWatch::record(const WatchedEvent &event)
{
    const std::lock_guard lock(mutex_);
    raised_ << event;
    // Delivered: queued to this object, on the main thread, as the bench takes them. Posted
    // under the lock, so that events of two threads are delivered in the order they were raised.
    QMetaObject::invokeMethod(this, [this, event] { delivered_ << event; }, Qt::QueuedConnection);
}

qsizetype EventWatch::raisedCount() const
{
    const std::lock_guard lock(mutex_);
    return raised_.size();
}

QList<WatchedEvent> EventWatch::raisedSince(qsizetype mark) const
{
    const std::lock_guard lock(mutex_);
    return raised_.mid(mark);
}

void serveEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
