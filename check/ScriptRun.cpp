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

// One step: its calls, its wait, then the settling that every step ends with.
StepRecord runStep(kaleidon::Controller &controller, EventLog &events, const script::Header &header,
                   const script::Step &step, int number, std::optional<QString> &lost)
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
    if (!lost) {
        if (step.kind == script::Step::Wait)
            serveFor(step.ms);
        bool quiet = true;
        if (step.kind == script::Step::WaitQuiet)
            quiet = awaitQuiet(events, began, step.ms, step.limitMs);
        if (quiet && !awaitQuiet(events, events.now(), header.settleMs, header.settleLimitMs))
            quiet = false;
        if (!quiet)
            read << QStringLiteral("not quiet within the step's time limit");
    }
    record.saw = read + events.takeLines();
    return record;
}

}  // namespace

ScriptRecord runScript(const script::Script &script, IsolationOptions host)
{
    ScriptRecord record;
    host.callTimeout = callLimit;
    std::unique_ptr<ControllerProxy> controller;
    try {
        controller = startIsolatedController(host);
    } catch (const kaleidon::ControllerError &error) {
        record.stopped = QStringLiteral("no controller could be created: %1").arg(error.description());
        return record;
    }
    // Declared after the controller, so destroyed before it: no event reaches a log that is gone.
    EventLog events(*controller, script.header.ignoredSolenoids);
    if (!script.header.game.isEmpty()) {
        try {
            controller->SetSelectedGame(script.header.game);
        } catch (const kaleidon::ControllerError &error) {
            script::Step select;
            select.kind = script::Step::Select;
            select.text = script.header.game;
            record.stopped = QStringLiteral("the script's game could not be selected: %1").arg(script::failureLine(select, error));
            return record;
        }
        events.takeLines();
    }
    for (int index = 0; index < script.steps.size() && !record.stopped; ++index)
        record.steps << runStep(*controller, events, script.header, script.steps.at(index), index + 1, record.stopped);
    controller->shutdown();
    return record;
}
