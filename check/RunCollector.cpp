// SPDX-License-Identifier: MIT
#include "RunCollector.h"

#include "HostOutput.h"
#include "Probe.h"

namespace {

QString milliseconds(std::chrono::microseconds took)
{
    return QStringLiteral("%1 ms").arg(took.count() / 1000.0, 0, 'f', 3);
}

qint64 wholeMilliseconds(std::chrono::microseconds took)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

}  // namespace

RunCollector::RunCollector(std::chrono::milliseconds slowBound, bool dialogsAsked, std::chrono::seconds timeLimit)
    : slowBound_(slowBound), dialogsAsked_(dialogsAsked), timeLimit_(timeLimit)
{
}

void RunCollector::beginGroup(const GroupPlan &plan)
{
    group_ = plan;
    currentCase_ = plan.cases.value(0);
    caseClock_.start();
    groupEnd_.reset();
}

void RunCollector::endGroup()
{
    chargeCaseTime();
    if (groupEnd_)
        endings_ << Ending{group_->name, *groupEnd_};
    group_.reset();
}

void RunCollector::caseBegins(const QString &name)
{
    // Cases begin only once the part has its controller.
    everCreated_ = true;
    chargeCaseTime();
    currentCase_ = name;
}

void RunCollector::callEnds(const QString &call, CallKind kind, std::chrono::microseconds took)
{
    if (kind != CallKind::Contract)
        return;
    ++timedCalls_;
    if (!slowest_ || took > slowest_->took)
        slowest_ = TimedCall{call, took};
    if (took > slowBound_)
        slowCalls_ << TimedCall{call, took};
}

void RunCollector::chargeCaseTime()
{
    if (caseClock_.isValid())
        caseSeconds_[currentCase_] += caseClock_.restart() / 1000.0;
    if (output_) {
        const HostOutput::Taken taken = output_->take();
        caseOutput_[currentCase_] += taken.output;
        caseErrors_[currentCase_] += taken.errors;
    }
}

void RunCollector::attachOutput(HostOutput *output)
{
    chargeCaseTime();
    output_ = output;
}

void RunCollector::caseDone(const CaseResult &result)
{
    chargeCaseTime();
    reported_.insert(result.name, result);
}

void RunCollector::gamesRan(const QStringList &games)
{
    gamesRan_ = games;
}

void RunCollector::sessionEnded(const HostShutdown &end)
{
    groupEnd_ = end;
}

void RunCollector::loadFailed(const QString &description)
{
    // Once a controller was made, one that cannot be made again is a finding of the part.
    if (everCreated_) {
        controllerLost(QStringLiteral("A fresh controller could not be created: %1").arg(description));
        return;
    }
    if (!loadFailure_)
        loadFailure_ = description;
}

void RunCollector::controllerLost(const QString &description)
{
    failUnreported(description);
}

void RunCollector::timeLimitReached()
{
    cutShort_ = true;
    decideUnreported([this](CaseResult &result) { result.skip(notRun()); });
}

QString RunCollector::notRun() const
{
    if (!cutShort_)
        return QStringLiteral("not run");
    return QStringLiteral("not run: the run's time limit of %1 s was reached (--timeout)").arg(timeLimit_.count());
}

// The case whose call it was fails; the part's other cases were never checked.
void RunCollector::failUnreported(const QString &description)
{
    decideUnreported([&](CaseResult &result) {
        if (result.name == currentCase_) {
            result.fail(QStringLiteral("every call returns and the controller stays up"), description);
            if (!crashDetails_.isEmpty())
                result.notes << crashDetails_.split(u'\n');
        } else {
            result.skip(QStringLiteral("not checked: %1").arg(description));
        }
    });
    crashDetails_.clear();
}

void RunCollector::decideUnreported(const std::function<void(CaseResult &)> &decide)
{
    if (!group_)
        return;
    for (const QString &name : group_->cases) {
        if (reported_.contains(name))
            continue;
        CaseResult result;
        result.name = name;
        decide(result);
        reported_.insert(name, result);
    }
}

QList<CaseResult> RunCollector::results() const
{
    QList<CaseResult> results;
    for (const QString &name : caseNames()) {
        CaseResult result;
        if (reported_.contains(name)) {
            result = reported_.value(name);
        } else if (name == u"timing") {
            result = timing();
        } else if (name == u"lifetime") {
            result = lifetime();
        } else {
            result.name = name;
            if (name == u"dialogs" && !dialogsAsked_)
                result.skip(QStringLiteral("the dialogs wait for a person: run with --dialogs to open them"));
            else if (name == u"explore")
                result.skip(QStringLiteral("run with --explore to explore random call sequences"));
            else
                result.skip(notRun());
        }
        result.title = caseTitle(name);
        result.output = caseOutput_.value(name);
        result.errors = caseErrors_.value(name);
        result.seconds = qRound(caseSeconds_.value(name) * 1000) / 1000.0;
        results << result;
    }
    return results;
}

CaseResult RunCollector::timing() const
{
    CaseResult result;
    result.name = QStringLiteral("timing");
    const QString bound = QStringLiteral("every call but the dialogs returns within %1 ms").arg(slowBound_.count());
    for (const TimedCall &call : slowCalls_)
        result.fail(bound, QStringLiteral("%1 took %2").arg(call.call, milliseconds(call.took)));
    result.notes << QStringLiteral("%1 calls timed, bound %2 ms").arg(timedCalls_).arg(slowBound_.count());
    if (slowest_)
        result.notes << QStringLiteral("the slowest: %1 in %2").arg(slowest_->call, milliseconds(slowest_->took));
    return result;
}

CaseResult RunCollector::lifetime() const
{
    CaseResult result;
    result.name = QStringLiteral("lifetime");
    if (endings_.isEmpty()) {
        result.skip(QStringLiteral("no controller was released"));
        return result;
    }
    for (const Ending &ending : endings_) {
        const HostShutdown &end = ending.end;
        if (end.destroyTook > destroyLimit)
            result.fail(QStringLiteral("the controller is destroyed within %1 s").arg(destroyLimit.count() / 1000),
                        QStringLiteral("destroying the %1 part's controller took %2 ms")
                            .arg(ending.group).arg(wholeMilliseconds(end.destroyTook)));
        if (end.eventsAfterDestruction > 0)
            result.fail(QStringLiteral("no event arrives after the controller is destroyed"),
                        QStringLiteral("%1 event(s) arrived after the %2 part's controller was destroyed")
                            .arg(end.eventsAfterDestruction).arg(ending.group));
        for (const QString &command : end.leftRunning)
            result.fail(QStringLiteral("no process the controller started runs after it is destroyed"),
                        QStringLiteral("the %1 part's controller left a process running: %2").arg(ending.group, command));
        if (!end.exitedCleanly)
            result.fail(QStringLiteral("the controller's process exits cleanly"),
                        QStringLiteral("the %1 part's process %2").arg(ending.group, end.how));
        result.notes << QStringLiteral("%1: destroyed in %2 ms%3").arg(ending.group).arg(wholeMilliseconds(end.destroyTook))
                            .arg(end.how.isEmpty() ? QString() : QStringLiteral(", ") + end.how);
    }
    return result;
}
