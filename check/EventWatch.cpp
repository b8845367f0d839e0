// SPDX-License-Identifier: MIT
#include "EventWatch.h"

#include <QEventLoop>
#include <QTimer>

QString WatchedEvent::text() const
{
    return solenoid ? QStringLiteral("OnSolenoid(%1, %2)").arg(first).arg(second)
                    : QStringLiteral("OnStateChange(%1)").arg(first);
}

EventWatch::EventWatch(ControllerProxy &controller) : controller_(controller)
{
    // The proxy emits on this thread, the number of the event it emits at hand.
    connect(&controller, &kaleidon::Controller::OnSolenoid, this, [this](qint32 number, qint32 active) {
        received_ << WatchedEvent{true, number, active, controller_.deliveringEventNumber()};
    }, Qt::DirectConnection);
    connect(&controller, &kaleidon::Controller::OnStateChange, this, [this](qint32 state) {
        received_ << WatchedEvent{false, state, 0, controller_.deliveringEventNumber()};
    }, Qt::DirectConnection);
}

// Lists at most five findings, so one early fault cannot flood the report.
QStringList EventWatch::discrepancies() const
{
    QStringList found;
    const auto note = [&](const QString &what) {
        if (found.size() < 5)
            found << what;
    };
    // The number due next, counted from 0. If 0, 1, 4, 3 arrive, event 4 reports 2 lost and sets
    // this to 5; event 3 is then reported as out of order.
    quint32 expected = 0;
    for (const WatchedEvent &event : received_) {
        if (event.number > expected)
            note(QStringLiteral("%1 event(s) lost before %2, the host's event %3")
                     .arg(event.number - expected).arg(event.text()).arg(event.number));
        else if (event.number < expected)
            note(QStringLiteral("%1, the host's event %2, arrived again or out of order, after event %3")
                     .arg(event.text()).arg(event.number).arg(expected - 1));
        // The maximum keeps a late event from moving the count back, which would report the events
        // after it as lost.
        expected = std::max(expected, event.number + 1);
    }
    // Events missing at the end leave no gap between received numbers, so only the host's own
    // count shows them.
    if (expected < hostSent())
        note(QStringLiteral("the host sent %1 event(s), the last %2 never arrived").arg(hostSent()).arg(hostSent() - expected));
    return found;
}

// Slots and timers run inside this call, so the caller's state may change before it returns.
void serveEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
