// SPDX-License-Identifier: MIT
#include "RunCollector.h"

#include "HostOutput.h"
#include "Probe.h"
#include "SanitizerRun.h"

#include <algorithm>

namespace {

// Slow calls timed again at most, the slowest first, until one is slow again: then the case fails
// anyway, and the others are reported as first measured. On a machine so busy that more were slow
// once, the rest count as measured.
constexpr int callsTimedAgainAtMost = 8;

// The cast drops the fraction, so 1999 microseconds read as 1 ms. Use it for text alone; the
// bounds are compared on the full duration.
qint64 wholeMilliseconds(std::chrono::microseconds took)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

}  // namespace

RunCollector::RunCollector(std::chrono::milliseconds slowBound, bool dialogsAsked, bool exploreAsked,
                           std::chrono::seconds timeLimit)
    : slowBound_(slowBound), dialogsAsked_(dialogsAsked), exploreAsked_(exploreAsked), timeLimit_(timeLimit)
{
}

// Opens the part's state, which the callbacks rely on until endGroup(). The first case is current
// from here on, so the time before its caseBegins(), and any output taken then, counts for it.
void RunCollector::beginGroup(const GroupPlan &plan)
{
    group_ = plan;
    currentCase_ = plan.cases.value(0);
    caseClock_.start();
    groupEnd_.reset();
    // Occurrences are numbered within one part, because a fresh run made to measure a call again
    // repeats only that part.
    callsInPart_.clear();
}

void RunCollector::endGroup()
{
    // What has gathered since the last charge still belongs to the part's last case.
    chargeCaseTime();
    // An ending is kept only when sessionEnded() came during this part. It reads group_, so the
    // reset has to follow it.
    if (groupEnd_)
        endings_ << Ending{group_->group, group_->name, *groupEnd_, std::nullopt};
    group_.reset();
}

void RunCollector::caseBegins(const QString &name)
{
    // Cases begin only once the part has its controller.
    everCreated_ = true;
    // Charging comes before the rename; the other way round, the previous case's time and output
    // would go to the new one.
    chargeCaseTime();
    currentCase_ = name;
}

// Only calls of kind Contract are counted and held to the bound. A slow one is merely noted here;
// timeAgain() may measure it again and timing() judges it.
void RunCollector::callEnds(const QString &call, CallKind kind, std::chrono::microseconds took)
{
    if (kind != CallKind::Contract)
        return;
    ++timedCalls_;
    // The first call of a name gets 0 and leaves 1 behind, the next gets 1. Name and number
    // together tell a fresh run which of several equal calls to measure.
    const int occurrence = callsInPart_[call]++;
    const TimedCall timed{call, took, group_ ? group_->group : Group::Probe, occurrence, std::nullopt};
    if (!slowest_ || took > slowest_->took)
        slowest_ = timed;
    // A call that takes exactly the bound is within it: with a bound of 100 ms, 100000
    // microseconds pass and 100001 are slow.
    if (took > slowBound_)
        slowCalls_ << timed;
}

// Call it after the parts have ended and before results(), which reads the retimed values it
// leaves in slowCalls_ and endings_.
void RunCollector::timeAgain(const PartRunner &run, QDeadlineTimer deadline)
{
    QElapsedTimer clock;
    clock.start();
    timeCallsAgain(run, deadline);
    // restart() returns the time so far and begins anew, so the destructions measured next are
    // charged to their own case alone.
    caseSeconds_[QStringLiteral("timing")] += clock.restart() / 1000.0;
    timeDestructionsAgain(run, deadline);
    caseSeconds_[QStringLiteral("lifetime")] += clock.elapsed() / 1000.0;
}

void RunCollector::timeCallsAgain(const PartRunner &run, QDeadlineTimer deadline)
{
    // Pointers are sorted instead of the calls, so slowCalls_ keeps the order of the run for the
    // report and each retimed value lands in the stored call. Nothing may be appended to
    // slowCalls_ while they are in use, since that could move the calls.
    QList<TimedCall *> slowestFirst;
    for (TimedCall &call : slowCalls_)
        slowestFirst << &call;
    std::stable_sort(slowestFirst.begin(), slowestFirst.end(),
                     [](const TimedCall *one, const TimedCall *other) { return one->took > other->took; });
    // With ten slow calls, the two fastest of them never get a retimed value, and timing() fails
    // them on their first measurement.
    for (TimedCall *call : slowestFirst.mid(0, callsTimedAgainAtMost)) {
        call->retimed = timeCallAgain(run, call->group, call->call, call->occurrence, call->took, slowBound_, deadline);
        if (call->retimed->slow)
            return;
    }
}

void RunCollector::timeDestructionsAgain(const PartRunner &run, QDeadlineTimer deadline)
{
    // There is no cap here as there is for calls, since a part adds at most one ending. They are
    // taken in the order the parts ended, and the first that is slow again stops the loop.
    for (Ending &ending : endings_) {
        if (ending.end.destroyTook <= destroyLimit)
            continue;
        ending.retimed = timeDestructionAgain(run, ending.group, ending.end.destroyTook, destroyLimit, deadline);
        if (ending.retimed->slow)
            return;
    }
}

// Settles the account of the current case. It has to run before currentCase_ or output_ changes,
// and reading the clock restarts it, so no stretch of time is counted twice.
void RunCollector::chargeCaseTime()
{
    // The clock is invalid until the first beginGroup(), when there is no case to charge.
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
    // The old output is emptied into the current case before the pointer is replaced. The
    // collector does not own the output, so it must stay alive until another one, or null, is
    // attached.
    chargeCaseTime();
    output_ = output;
}

void RunCollector::caseDone(const CaseResult &result)
{
    chargeCaseTime();
    // Being in reported_ settles a case: decideUnreported() passes over it, and results() takes it
    // as it is.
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
    // The first failure is kept, whatever later parts report.
    if (!loadFailure_)
        loadFailure_ = description;
}

void RunCollector::controllerLost(const QString &description)
{
    failUnreported(description);
}

void RunCollector::timeLimitReached()
{
    // This must be set first, because notRun() reads it to choose its text.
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
    // Cases already reported keep their results, even when the controller is lost later in the
    // same part.
    decideUnreported([&](CaseResult &result) {
        if (result.name == currentCase_) {
            result.fail(QStringLiteral("every call returns and the controller stays up"), description);
            if (!crashDetails_.isEmpty())
                result.notes << crashDetails_.split(u'\n');
        } else {
            // Only the first line of the description is repeated here; the failed case carries the
            // whole of it.
            result.skip(QStringLiteral("not checked: %1").arg(description.section(u'\n', 0, 0)));
        }
    });
    // The details belong to this loss alone and must not turn up in the notes of a later one.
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

// A reported result comes first; timing and lifetime are worked out from what was gathered, and
// what is left is skipped with its reason. Nothing is stored, so it can be called more than once.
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
            else if (name == u"explore" && !exploreAsked_)
                result.skip(QStringLiteral("run with --explore to explore random call sequences"));
            else
                result.skip(notRun());
        }
        result.title = caseTitle(name);
        result.output = caseOutput_.value(name);
        result.errors = caseErrors_.value(name);
        // This searches result.errors, so it has to follow the line that fills it.
        failOnSanitizerReport(result);
        // Rounds to whole milliseconds: 1.23456 s becomes 1235 and then 1.235.
        result.seconds = qRound(caseSeconds_.value(name) * 1000) / 1000.0;
        results << result;
    }
    return results;
}

void RunCollector::failOnSanitizerReport(CaseResult &result)
{
    // The host's standard error holds every report whole; one that no finding of the case tells of
    // yet (the case accepted the failed call, or the report came between calls) fails it here.
    const QString headline = reportHeadline(result.errors);
    // The headline's first line is enough to recognise a report that a finding already quotes,
    // which keeps it from being told twice.
    if (headline.isEmpty() || result.got.join(u'\n').contains(headline.section(u'\n', 0, 0)))
        return;
    result.fail(QStringLiteral("the sanitizer reports nothing"), QStringLiteral("the sanitizer reported:\n") + headline);
}

CaseResult RunCollector::timing() const
{
    CaseResult result;
    result.name = QStringLiteral("timing");
    const QString bound = QStringLiteral("every call but the dialogs returns within %1 ms").arg(slowBound_.count());
    for (const TimedCall &call : slowCalls_) {
        const QString took = QStringLiteral("%1 took %2").arg(call.call, milliseconds(call.took));
        // No retimed value means the call was left out of the new measurements, so the first one
        // decides.
        if (!call.retimed)
            result.fail(bound, took);
        else if (call.retimed->slow)
            result.fail(bound, QStringLiteral("%1, and was as slow again: %2").arg(took, call.retimed->summary()));
        else
            result.notes << QStringLiteral("%1 once, and was within the bound again: %2").arg(took, call.retimed->summary());
    }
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
        const QString destroying = QStringLiteral("destroying the %1 part's controller took %2 ms")
                                       .arg(ending.name).arg(wholeMilliseconds(end.destroyTook));
        // This has to be asked first: destroyTook still holds the first, slow measurement, and the
        // next branch would fail an ending that the new measurements cleared.
        if (ending.retimed && !ending.retimed->slow)
            result.notes << QStringLiteral("%1 once, and was within the bound again: %2").arg(destroying, ending.retimed->summary());
        else if (end.destroyTook > destroyLimit)
            result.fail(QStringLiteral("the controller is destroyed within %1 s").arg(destroyLimit.count() / 1000),
                        ending.retimed ? QStringLiteral("%1, and was as slow again: %2").arg(destroying, ending.retimed->summary())
                                       : destroying);
        // The checks are independent, so one ending can add several failures.
        if (end.eventsAfterDestruction > 0)
            result.fail(QStringLiteral("no event arrives after the controller is destroyed"),
                        QStringLiteral("%1 event(s) arrived after the %2 part's controller was destroyed")
                            .arg(end.eventsAfterDestruction).arg(ending.name));
        for (const QString &command : end.leftRunning)
            result.fail(QStringLiteral("no process the controller started runs after it is destroyed"),
                        QStringLiteral("the %1 part's controller left a process running: %2").arg(ending.name, command));
        if (!end.exitedCleanly)
            result.fail(QStringLiteral("the controller's process exits cleanly"),
                        QStringLiteral("the %1 part's process %2").arg(ending.name, end.how));
        result.notes << QStringLiteral("%1: destroyed in %2 ms%3").arg(ending.name).arg(wholeMilliseconds(end.destroyTook))
                            .arg(end.how.isEmpty() ? QString() : QStringLiteral(", ") + end.how);
    }
    return result;
}
