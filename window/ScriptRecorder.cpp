// SPDX-License-Identifier: MIT
#include "ScriptRecorder.h"

#include "StepCall.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace {

using script::Step;

// The settings a user's edit writes, by the operation that writes it.
QString settingOf(Operation operation)
{
    switch (operation) {
    case Operation::SetKeyboardEnabled:
    case Operation::SetTitleShown:
    case Operation::SetFrameShown:
    case Operation::SetDmdOnly:
    case Operation::SetDoubleSized:
    case Operation::SetBorderX:
    case Operation::SetBorderY:
    case Operation::SetWindowX:
    case Operation::SetWindowY:
        return operationName(operation).mid(3);  // "SetBorderX" -> "BorderX"
    // The empty name tells stepOf that the operation is no setting, so no step is recorded for it.
    default:
        return {};
    }
}

bool write(const QString &path, const QByteArray &contents, QString &error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size())
        return true;
    error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

}  // namespace

// The controller is asked for through target at each forwarded call, not kept. All recorded times
// are milliseconds on the clock started here, so only their differences matter between steps.
ScriptRecorder::ScriptRecorder(std::function<kaleidon::Controller &()> target) : target_(std::move(target))
{
    clock_.start();
}

// Gives no value for a call that makes no step of its own; forward still passes such a call on.
std::optional<script::Step> ScriptRecorder::stepOf(Operation operation, const QVariantList &arguments)
{
    const auto number = [&](int index) { return arguments.value(index).toInt(); };
    Step step;
    switch (operation) {
    case Operation::SetSelectedGame:
        step.kind = Step::Select;
        step.text = arguments.value(0).toString();
        return step;
    case Operation::SetMechanicsHandling:
        // Kept until the next start, since the script holds this value inside the Start step, not
        // as a step before it.
        mechanics_ = number(0);  // the Start button's, written just before StartEmulation
        return std::nullopt;
    case Operation::StartEmulation:
        step.kind = Step::Start;
        step.mechanics = mechanics_;
        return step;
    case Operation::StopEmulation:
        step.kind = Step::Stop;
        return step;
    case Operation::SetPaused:
        step.kind = number(0) != 0 ? Step::Pause : Step::Resume;
        return step;
    case Operation::SetSwitch:
        step.kind = Step::SetSwitch;
        step.number = number(0);
        step.closed = number(1) != 0;
        return step;
    case Operation::MechValue:
        step.kind = Step::ReadMech;
        step.number = number(0);
        return step;
    default:
        break;
    }
    step.setting = settingOf(operation);
    if (step.setting.isEmpty())
        return std::nullopt;
    step.kind = Step::Setting;
    step.number = number(0);
    return step;
}

QVariant ScriptRecorder::forward(Operation operation, const QVariantList &arguments)
{
    const std::optional<Step> step = recording_ ? stepOf(operation, arguments) : std::nullopt;
    // Added before the call runs, so that its time is the call's beginning and an event received
    // during the call belongs to this step.
    if (step)
        steps_ << RecordedStep{*step, {}, {}, clock_.elapsed()};
    try {
        const QVariant result = invokeOperation(target_(), operation, arguments);
        if (step && step->kind == Step::ReadMech)
            steps_.last().callLines << QStringLiteral("MechValue(%1) = %2").arg(step->number).arg(result.toInt());
        return result;
    } catch (const kaleidon::ControllerError &error) {
        if (step)
            steps_.last().callLines << script::failureLine(*step, error);
        // The caller sees the failure just as it would without a recorder; only the golden gains a
        // line.
        throw;
    }
}

void ScriptRecorder::restarting()
{
    if (!recording_)
        return;
    Step restart;
    restart.kind = Step::Restart;
    steps_ << RecordedStep{restart, {}, {}, clock_.elapsed()};
    // The restart is the last step recorded. Later calls are still forwarded, but they and later
    // events leave the recording unchanged.
    recording_ = false;
}

void ScriptRecorder::solenoidReceived(qint32 number, bool on)
{
    if (!recording_)
        return;
    const qint64 at = clock_.elapsed();
    // Done even when there is no step yet: a solenoid that changes before the first step is
    // free-running, though its event has no step to go to.
    noteFreeRunning(number, at);
    if (!steps_.isEmpty())
        steps_.last().events << Event{number, on, false, at};
}

void ScriptRecorder::stateReceived(qint32 state)
{
    // A state change shares the Event type: the state number sits in the solenoid field, and the
    // third value marks it as a state.
    if (recording_ && !steps_.isEmpty())
        steps_.last().events << Event{state, false, true, clock_.elapsed()};
}

void ScriptRecorder::noteFreeRunning(qint32 solenoid, qint64 at)
{
    // A change later than the settling time after the last step is taken as not caused by it. With
    // a step at 1000 and a settling time of 500, a change at 1501 marks the solenoid, one at 1500
    // does not. A mark is never removed, and it also hides that solenoid's earlier events, because
    // filtering happens when the script and golden are built.
    const qint64 quietAfter = steps_.isEmpty() ? 0 : steps_.last().at + script::Header().settleMs;
    if (at > quietAfter && !freeRunning_.contains(solenoid))
        freeRunning_ << solenoid;
}

bool ScriptRecorder::settledBeforeNext(int index) const
{
    // The last step counts as settled. script() relies on this to read index + 1 without a check,
    // and golden() to leave no events behind.
    if (index + 1 >= steps_.size())
        return true;
    const RecordedStep &step = steps_.at(index);
    qint64 quietSince = step.at;
    for (const Event &event : step.events) {
        // Free-running solenoids must not prolong the wait, or a step might never count as
        // settled. With a step at 1000, a counted event at 1200 and a settling time of 500, a next
        // step at 1600 comes too early, one at 1700 does not.
        if (event.stateChange || !freeRunning_.contains(event.solenoid))
            quietSince = std::max(quietSince, event.at);
    }
    return steps_.at(index + 1).at - quietSince >= script::Header().settleMs;
}

QStringList ScriptRecorder::eventLines(const RecordedStep &step) const
{
    QStringList lines;
    for (const Event &event : step.events) {
        if (event.stateChange)
            lines << script::stateLine(event.solenoid);
        else if (!freeRunning_.contains(event.solenoid))
            lines << script::solenoidLine(event.solenoid, event.on);
    }
    return lines;
}

script::Script ScriptRecorder::script() const
{
    script::Script recorded;
    recorded.header.ignoredSolenoids = freeRunning_;
    // Solenoids are noted in order of appearance; sorting makes the header independent of that
    // order.
    std::sort(recorded.header.ignoredSolenoids.begin(), recorded.header.ignoredSolenoids.end());
    for (int index = 0; index < steps_.size(); ++index) {
        recorded.steps << steps_.at(index).step;
        // Only a step that was cut short carries its gap, for example 600 for steps at 1000 and
        // 1600. The others leave the pace to the player's settling.
        if (!settledBeforeNext(index))
            recorded.steps.last().nextAfterMs = int(steps_.at(index + 1).at - steps_.at(index).at);
    }
    return recorded;
}

script::Golden ScriptRecorder::golden() const
{
    script::Golden golden;
    QStringList unsettled;  // the events of the steps since the last that settled
    for (int index = 0; index < steps_.size(); ++index) {
        const RecordedStep &step = steps_.at(index);
        // As a playback sees them: a step's own reads, then the events since the last quiet.
        QStringList saw = step.callLines;
        unsettled += eventLines(step);
        // Events of unsettled steps move on to the next settled one: if steps 1 and 2 were cut
        // short and 3 settled, step 3 lists the events of all three, in order. The exchange
        // empties the list for the next run.
        if (settledBeforeNext(index))
            saw += std::exchange(unsettled, {});
        golden.steps << script::GoldenStep{index + 1, step.step.describe(), saw, {}};
    }
    return golden;
}

QString ScriptRecorder::save(const QString &file) const
{
    QString error;
    // The golden is written only once the script has been, and a failure there leaves the script
    // file in place. The returned text is empty when neither write reported an error.
    if (write(file, script::toJsonLines(script()), error))
        write(script::goldenBeside(file), script::toJsonLines(golden()), error);
    return error;
}
