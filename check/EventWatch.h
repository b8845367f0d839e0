// SPDX-License-Identifier: MIT
// Watches a controller's two events: each as it is raised, on whatever thread raises it, and
// each as it reaches this program's main thread, where the bench would handle it.
#pragma once

#include <kaleidon/Controller.h>

#include <QList>
#include <QObject>

#include <mutex>

struct WatchedEvent
{
    bool solenoid = false;  // OnSolenoid, else OnStateChange
    qint32 first = 0;       // the solenoid's number, or the state
    qint32 second = 0;      // whether the solenoid is on

    bool operator==(const WatchedEvent &) const = default;
    QString text() const;  // "OnSolenoid(3, 1)"
};

class EventWatch : public QObject
{
    Q_OBJECT

public:
    explicit EventWatch(kaleidon::Controller &controller);

    // The number raised so far: a mark to ask raisedSince() about later.
    qsizetype raisedCount() const;
    QList<WatchedEvent> raisedSince(qsizetype mark) const;
    QList<WatchedEvent> raised() const { return raisedSince(0); }
    // As they reached the main thread, which keeps them in order.
    const QList<WatchedEvent> &delivered() const { return delivered_; }

private:
    void record(const WatchedEvent &event);

    mutable std::mutex mutex_;
    QList<WatchedEvent> raised_;  // guarded by mutex_
    QList<WatchedEvent> delivered_;
};

// Runs this thread's event loop for ms milliseconds, so that queued events and the controller's
// own timers are served meanwhile.
void serveEventsFor(int ms);
