// SPDX-License-Identifier: MIT
// Watches a controller's two events as they reach this program, each with the number the host
// gave it when the controller raised it, so that a lost, repeated or reordered event shows.
#pragma once

#include "IsolatedController.h"

#include <QList>
#include <QObject>

struct WatchedEvent
{
    bool solenoid = false;  // OnSolenoid, else OnStateChange
    qint32 first = 0;       // the solenoid's number, or the state
    qint32 second = 0;      // whether the solenoid is on
    quint32 number = 0;     // the host's number: the how-manieth event the controller raised

    QString text() const;  // "OnSolenoid(3, 1)"
};

class EventWatch : public QObject
{
    Q_OBJECT

public:
    explicit EventWatch(ControllerProxy &controller);

    // The number received so far: a mark to ask receivedSince() about later.
    qsizetype receivedCount() const { return received_.size(); }
    QList<WatchedEvent> receivedSince(qsizetype mark) const { return received_.mid(mark); }
    const QList<WatchedEvent> &received() const { return received_; }
    // How many events the host says it sent by the latest reply.
    quint32 hostSent() const { return controller_.hostEventsSent(); }

    // What is wrong with the events received against what the host numbered and sent: empty when
    // every one arrived once, in the order raised.
    QStringList discrepancies() const;

private:
    ControllerProxy &controller_;
    QList<WatchedEvent> received_;
};

// Runs this thread's event loop for ms milliseconds, so that queued events and the controller's
// own timers are served meanwhile.
void serveEventsFor(int ms);
