// SPDX-License-Identifier: MIT
#include "ScriptRun.h"

#include "ControllerFailure.h"
#include "Golden.h"
#include "StepCall.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// A call that has not returned after this long has hung.
constexpr std::chrono::milliseconds callLimit{5000};
// How often the quiet is looked at while events are served.
constexpr int servingSliceMs = 5;

// The controller's events as they reach this thread (the proxy raises them here, in order),
// with the time the last one that counts arrived.
class EventLog : public QObject
{
public:
    EventLog(kaleidon::Controller &controller, const QList<qint32> &ignored) : ignored_(ignored)
    {
        clock_.start();
        connect(&controller, &kaleidon::Controller::OnSolenoid, this, [this](qint32 number, qint32 active) {
            if (!ignored_.contains(number))
                add(script::solenoidLine(number, active != 0));
        });
        connect(&controller, &kaleidon::Controller::OnStateChange, this,
                [this](qint32 state) { add(script::stateLine(state)); });
    }

    QStringList takeLines() { return std::exchange(lines_, {}); }
    qint64 now() const { return clock_.elapsed(); }
    qint64 lastEventAt() const { return lastEventAt_; }

private:
    void add(const QString &line)
    {
        lines_ << line;
        lastEventAt_ = clock_.elapsed();
    }

    const QList<qint32> ignored_;
    QElapsedTimer clock_;
    QStringList lines_;
    qint64 lastEventAt_ = 0;
};

void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves events until none has counted for quietMs (from since on), or limitMs have passed since
// since. Whether it went quiet.
bool awaitQuiet(const EventLog &events, qint64 since, int quietMs, int limitMs)
{
    for (;;) {
        const qint64 now = events.now();
        const qint64 quietSince = std::max(since, events.lastEventAt());
        if (now - quietSince >= quietMs)
            return true;
        if (now - since >= limitMs)
            return false;
        serveFor(servingSliceMs);
    }
}

bool controllerIsGone(const kaleidon::ControllerError &failure)
{
    using namespace ControllerFailure;
    return isBenchFailure(failure, HostCrashed) || isBenchFailure(failure, HostHung)
        || isBenchFailure(failure, NoController);
}

// The steps' controller in its host, and the log of its events; a restart step makes both anew.
struct Session
{
    std::unique_ptr<ControllerProxy> controller;
    // Declared after the controller, so destroyed before it: no event reaches a log that is gone.
    std::unique_ptr<EventLog> events;

    // Why no controller could be created, or nothing.
    std::optional<QString> open(const IsolationOptions &host, const QList<qint32> &ignored)
    {
        close();
        try {
            controller = startIsolatedController(host);
        } catch (const kaleidon::ControllerError &error) {
            return QStringLiteral("no controller could be created: %1").arg(error.description());
        }
        events = std::make_unique<EventLog>(*controller, ignored);
        return std::nullopt;
    }

    void close()
    {
        events.reset();
        if (controller)
            controller->shutdown();
        controller.reset();
    }
};

// One step: its calls, its wait, then the settling that every step ends with, unless the step
// does not settle (the next one follows when it says and takes its events with its own).
StepRecord runStep(kaleidon::Controller &controller, EventLog &events, const script::Header &header,
                   const script::Step &step, int number, bool last, std::optional<QString> &lost)
{
    StepRecord record{number, step.describe(), {}};
    const qint64 began = events.now();
    QStringList read;
    try {
        read = script::callStep(controller, step);
    } catch (const kaleidon::ControllerError &error) {
        if (controllerIsGone(error))
            lost = QStringLiteral("the controller was lost at step %1 (%2): %3").arg(number).arg(record.did, error.description());
        read << script::failureLine(step, error);
    }
    const bool settles = !step.nextAfterMs || last;
    if (!lost) {
        if (step.kind == script::Step::Wait)
            serveFor(step.ms);
        if (!settles)
            serveFor(int(std::max<qint64>(0, began + *step.nextAfterMs - events.now())));
        bool quiet = true;
        if (step.kind == script::Step::WaitQuiet)
            quiet = awaitQuiet(events, began, step.ms, step.limitMs);
        if (settles && quiet && !awaitQuiet(events, events.now(), header.settleMs, header.settleLimitMs))
            quiet = false;
        if (!quiet)
            read << QStringLiteral("not quiet within the step's time limit");
    }
    record.saw = settles || lost ? read + events.takeLines() : read;
    return record;
}

// Whether a step after index restarts the controller.
bool restartsLater(const script::Script &script, int index)
{
    for (int later = index + 1; later < script.steps.size(); ++later)
        if (script.steps.at(later).kind == script::Step::Restart)
            return true;
    return false;
}

}  // namespace

ScriptRecord runScript(const script::Script &script, IsolationOptions host)
{
    ScriptRecord record;
    host.callTimeout = callLimit;
    Session session;
    record.stopped = session.open(host, script.header.ignoredSolenoids);
    if (record.stopped)
        return record;
    if (!script.header.game.isEmpty()) {
        try {
            session.controller->SetSelectedGame(script.header.game);
        } catch (const kaleidon::ControllerError &error) {
            script::Step select;
            select.kind = script::Step::Select;
            select.text = script.header.game;
            record.stopped = QStringLiteral("the script's game could not be selected: %1").arg(script::failureLine(select, error));
            return record;
        }
        session.events->takeLines();
    }
    std::optional<QString> lost;
    for (int index = 0; index < script.steps.size() && !record.stopped; ++index) {
        const script::Step &step = script.steps.at(index);
        const int number = index + 1;
        if (step.kind == script::Step::Restart) {
            // A fresh controller, as the window's Restart gives, whether the last one was lost or not.
            lost.reset();
            record.stopped = session.open(host, script.header.ignoredSolenoids);
            if (record.stopped)
                break;
            record.steps << runStep(*session.controller, *session.events, script.header, step, number, false, lost);
            continue;
        }
        if (lost) {
            // Until the restart the script has, as the window's calls failed until its user restarted.
            record.steps << StepRecord{number, step.describe(), {QStringLiteral("not run: %1").arg(*lost)}};
            continue;
        }
        record.steps << runStep(*session.controller, *session.events, script.header, step, number,
                                number == script.steps.size(), lost);
        if (lost && !restartsLater(script, index))
            record.stopped = lost;
    }
    session.close();
    return record;
}
