// SPDX-License-Identifier: MIT
#include "Replay.h"

#include "EventWatch.h"
#include "Groups.h"
#include "Reports.h"

#include <kaleidon/ControllerFactory.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QHash>
#include <QSet>
#include <QJsonDocument>

#include <cstdio>
#include <memory>

namespace {

// What a call did, recorded or replayed.
struct Outcome
{
    bool known = false;  // false: the trace ends in the call (the process died in it)
    QJsonValue result;
    std::optional<TracedFailure> failure;
};

// The faults that end a call the controller did not end itself.
bool isFault(const std::optional<TracedFailure> &failure)
{
    return failure && (failure->kind == FailureKind::Crashed || failure->kind == FailureKind::Hung
                       || failure->kind == FailureKind::Stray);
}

// QJsonDocument takes only an array or object at the top, so the value is wrapped in an array and
// the two brackets are cut off again: 5 becomes [5], then 5. A string skips this and is quoted as
// it stands, with no escapes.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString describe(const Outcome &outcome)
{
    if (!outcome.known)
        return QStringLiteral("the trace ends in it: the process died during the call");
    if (!outcome.failure)
        return outcome.result.isNull() ? QStringLiteral("returned") : QStringLiteral("returned ") + jsonText(outcome.result);
    switch (outcome.failure->kind) {
    case FailureKind::Controller:
        return QStringLiteral("failed with code %1: %2").arg(outcome.failure->code).arg(outcome.failure->description);
    case FailureKind::Crashed:
    case FailureKind::Hung:
    case FailureKind::Stray:
    case FailureKind::NoController:
    case FailureKind::HostFailed:
        break;
    }
    return outcome.failure->description;
}

// Equal when both returned the same value or both failed in the same kind. Only a failure of the
// Controller kind has its code and text compared too; two crashes are the same outcome whatever
// their descriptions say. Does not look at known, so callers must test that first.
bool sameOutcome(const Outcome &recorded, const Outcome &replayed)
{
    if (recorded.failure.has_value() != replayed.failure.has_value())
        return false;
    if (!recorded.failure)
        return recorded.result == replayed.result;
    const TracedFailure &was = *recorded.failure;
    const TracedFailure &is = *replayed.failure;
    if (was.kind != is.kind)
        return false;
    return was.kind != FailureKind::Controller || (was.code == is.code && was.description == is.description);
}

// The writer of a setting read with no arguments (BorderX() -> SetBorderX), if it has one.
std::optional<Operation> writerOf(const TraceRecord &call)
{
    if (!call.arguments.isEmpty())
        return std::nullopt;
    return operationNamed(QStringLiteral("Set") + call.operation);
}

// Whether the call only reads what a dialog may have changed: a setting or a directory.
bool readsASetting(const TraceRecord &call)
{
    return call.arguments.isEmpty() && (writerOf(call) || call.operation.endsWith(u"Path"));
}

QString readableCall(const TraceRecord &call)
{
    // On a copy, with failure and returned cleared, so the text names the call without its
    // recorded outcome, which describe() gives.
    TraceRecord shown = call;
    shown.failure.reset();
    shown.returned = false;
    return shown.readable();
}

// Plays a trace's calls in order against a host of its own and stops at the first difference or
// reproduced fault. The constructor indexes the recorded outcomes and events; run() then walks the
// records, and each call goes through replayCall, which compares first the outcome and then the
// events seen up to it. Holds a reference to the trace, so the trace must outlive it. Good for one
// run, as its counters are not reset.
class Replayer
{
public:
    Replayer(const Trace &trace, IsolationOptions host) : trace_(trace), host_(std::move(host))
    {
        // Replaces whatever call timeout came in with host.
        host_.callTimeout = hangLimit;
        for (const TraceRecord &record : trace.records) {
            if (record.kind == TraceKind::Outcome) {
                outcomes_.insert(record.call, record);
                // The count at this point says how many events precede the outcome: with events A
                // and B, outcome 1, event C, outcome 2, call 1 maps to 2 and call 2 to 3.
                recordedEventsBy_.insert(record.call, recordedEvents_.size());
            }
            if (record.kind == TraceKind::Event)
                recordedEvents_ << record.first;
        }
    }

    // Fills result; false when no controller could be created at all (why in loadFailure).
    bool run(CaseResult &result)
    {
        // The first host starts before any record is read, so the trace's first "created" line
        // must not start another; the exchange below lets that one pass.
        if (!startHost())
            return false;
        bool first = true;
        for (const TraceRecord &record : trace_.records) {
            if (record.kind == TraceKind::Lifecycle && record.what == u"created") {
                // A later creation is the recorded run's restart: a fresh controller, as then.
                if (!std::exchange(first, false) && !restartHost())
                    return false;
                continue;
            }
            // True although the replay stopped: the reason is already in result, while false is
            // kept for a controller that could not be created.
            if (record.isCall() && !replayCall(record, result))
                return true;
        }
        if (eventsDiffer(recordedEvents_.size(), QStringLiteral("the end of the trace"), result))
            return true;
        result.notes << QStringLiteral("%1 calls replayed as recorded").arg(replayedCalls_);
        noteEvents(result);
        return true;
    }

    QString loadFailure;

private:
    bool startHost()
    {
        try {
            controller_ = startIsolatedController(host_);
        } catch (const kaleidon::ControllerError &error) {
            loadFailure = error.description();
            return false;
        }
        events_ = std::make_unique<EventWatch>(*controller_);
        return true;
    }

    bool restartHost()
    {
        // The received events are saved before the watch goes, and the controller is released
        // before the watch that observes it. In the other order, the controller could still raise
        // events with its watch gone.
        takeEvents();
        controller_.reset();
        events_.reset();
        return startHost();
    }

    void takeEvents()
    {
        if (events_)
            replayedEvents_ += events_->received();
    }

    QList<WatchedEvent> eventsSoFar() const
    {
        // Earlier hosts' events stay in front, so replayedChecked_ remains a valid index after a
        // restart: 5 events from the first host and 2 from the second give 7, of which the first 5
        // may be checked already.
        return events_ ? replayedEvents_ + events_->received() : replayedEvents_;
    }

    // False once the replay is over: it differed, or its fault came again.
    bool replayCall(const TraceRecord &call, CaseResult &result)
    {
        const std::optional<Operation> operation = operationNamed(call.operation);
        if (!operation) {
            result.fail(QStringLiteral("calls of the contract"),
                        QStringLiteral("the call of seq %1 is to %2, which is no member of the contract").arg(call.sequence).arg(call.operation));
            return false;
        }
        // Not sent to the controller and not counted in replayedCalls_. Remembering the call
        // relaxes the comparison of the reads that follow.
        if (waitsForUser(*operation)) {
            result.notes << QStringLiteral("%1 (seq %2) was not replayed: it waits for a person")
                                .arg(readableCall(call)).arg(call.sequence);
            skippedDialog_ = QStringLiteral("%1 (seq %2)").arg(readableCall(call)).arg(call.sequence);
            return true;
        }
        const Outcome recorded = recordedOutcome(call.sequence);
        Outcome replayed = replay(*operation, call.arguments);
        ++replayedCalls_;
        const QString where = QStringLiteral("%1 (seq %2)").arg(readableCall(call)).arg(call.sequence);
        // The allowance lasts only for the unbroken run of setting and path reads after the
        // dialog. With BorderX(), RomPath(), then any other call, that other call clears it before
        // being compared, and a later BorderX() is held to the record.
        if (!skippedDialog_.isEmpty() && !readsASetting(call))
            skippedDialog_.clear();
        // After retakeDialogsChange returns true, replayed holds the outcome of the write or the
        // second read, and the checks below judge that one. On false the event check is left out
        // as well; those events stay unchecked and are compared at the next look.
        if (!skippedDialog_.isEmpty() && recorded.known && !sameOutcome(recorded, replayed)
            && !retakeDialogsChange(call, recorded, replayed, where, result))
            return true;
        // A recorded fault that comes again is a failure of the case, not a match, so it has to be
        // caught before the comparison below, which would take two crashes as equal. The kinds
        // need not agree: a call the trace ends in may hang in the replay and still counts as
        // reproduced.
        if ((isFault(recorded.failure) || !recorded.known) && isFault(replayed.failure)) {
            result.fail(QStringLiteral("no crash, hang or stray throw"),
                        QStringLiteral("reproduced: %1 %2 again, as recorded: %3")
                            .arg(where, faultVerb(*replayed.failure), replayed.failure->description));
            noteCrash(result);
            return false;
        }
        // A call the trace ends in has no outcome to match, so a replay that gets through it
        // without a fault is reported as a difference.
        if (!(recorded.known ? sameOutcome(recorded, replayed) : false)) {
            result.fail(QStringLiteral("every call as recorded"),
                        QStringLiteral("%1: recorded: %2; replayed: %3").arg(where, describe(recorded), describe(replayed)));
            noteCrash(result);
            return false;
        }
        return !eventsDiffer(recordedEventsBy_.value(call.sequence, recordedEvents_.size()),
                             QStringLiteral("%1 returned").arg(where), result);
    }

    // The window reads the settings again after a dialog, which a replay cannot open: a read that
    // differs from the recorded one shows what the user changed in it. Written as recorded, the
    // setting must then read back so; a directory, which has no writer, is noted. False when the
    // difference is taken: the replay goes on.
    bool retakeDialogsChange(const TraceRecord &call, const Outcome &recorded, Outcome &replayed, const QString &where,
                             CaseResult &result)
    {
        const std::optional<Operation> writer = writerOf(call);
        // Writing needs a setter and a recorded number: JSON has one number type, so an integer
        // setting arrives as a double. A path, a recorded failure or a result of another type is
        // only noted.
        if (!writer || recorded.failure || !recorded.result.isDouble()) {
            result.notes << QStringLiteral("%1: recorded: %2; replayed: %3, after %4, which was not replayed: not "
                                           "compared").arg(where, describe(recorded), describe(replayed), skippedDialog_);
            return false;
        }
        result.notes << QStringLiteral("%1 read %2 after %3, which was not replayed: written with %4(%2) and read again")
                            .arg(where, jsonText(recorded.result), skippedDialog_, operationName(*writer));
        // Both calls go through replay(), so a failing write becomes the outcome that replayCall
        // then compares, instead of an exception out of the run. Recorded 10, read 0: the setter
        // is called with 10, and the new read must give 10.
        const Outcome written = replay(*writer, {recorded.result.toInt()});
        replayed = written.failure ? written : replay(*operationNamed(call.operation), {});
        return true;
    }

    void noteCrash(CaseResult &result) const
    {
        if (controller_ && !controller_->crashDetails().isEmpty())
            result.notes << controller_->crashDetails().split(u'\n');
    }

    static QString faultVerb(const TracedFailure &failure)
    {
        switch (failure.kind) {
        case FailureKind::Crashed:
            return QStringLiteral("crashed");
        case FailureKind::Hung:
            return QStringLiteral("hung");
        default:
            return QStringLiteral("threw");
        }
    }

    Outcome recordedOutcome(quint64 call) const
    {
        const auto found = outcomes_.constFind(call);
        // known stays false, which the rest takes as the process having died in the call;
        // replayRefusal allows that only for the last call.
        if (found == outcomes_.cend())
            return {};
        return {true, found->returned ? found->result : QJsonValue(), found->failure};
    }

    Outcome replay(Operation operation, const QVariantList &arguments)
    {
        Outcome outcome;
        outcome.known = true;
        try {
            // Two blocks, so that both kinds of throw end as an Outcome: a ControllerError is
            // rethrown past the inner catch-all to the outer handler.
            try {
                outcome.result = QJsonValue::fromVariant(invokeOperation(*controller_, operation, arguments));
            } catch (const kaleidon::ControllerError &) {
                throw;
            } catch (...) {
                // The proxy gives every failure as a ControllerError; anything else is this tool's.
                outcome.failure = TracedFailure{FailureKind::Stray, 0, QStringLiteral("the call threw")};
            }
        } catch (const kaleidon::ControllerError &error) {
            outcome.failure = TracedFailure::of(error);
        }
        return outcome;
    }

    // Compares the events replayed since the last look with those recorded up to recordedBy (the
    // events recorded before a call's outcome line), in order; true when they differ, which fails
    // the case. Only a trace with a line per event has them all.
    bool eventsDiffer(qsizetype recordedBy, const QString &when, CaseResult &result)
    {
        if (!trace_.header.everyEvent)
            return false;
        const QList<WatchedEvent> replayed = eventsSoFar();
        QStringList was;
        for (qsizetype i = recordedChecked_; i < recordedBy; ++i)
            was << readableEvent(recordedEvents_.at(i));
        QStringList is;
        for (qsizetype i = replayedChecked_; i < replayed.size(); ++i)
            is << replayed.at(i).text();
        const qsizetype from = recordedChecked_;
        // Both marks move to the end whether or not the lists agree, so each event is compared
        // once and the next look starts with what came after.
        recordedChecked_ = recordedBy;
        replayedChecked_ = replayed.size();
        if (was == is)
            return false;
        // Finds where the lists part. With 4 events checked before, 3 recorded now and 2 equal
        // ones replayed, first stops at 2, the message names event 7, and value() fills the
        // replayed side with "no more events".
        qsizetype first = 0;
        while (first < was.size() && first < is.size() && was.at(first) == is.at(first))
            ++first;
        result.fail(QStringLiteral("the events as recorded, in order"),
                    QStringLiteral("by the time %1, event %2: recorded: %3; replayed: %4 (%5 recorded, %6 replayed "
                                   "since the call before)")
                        .arg(when).arg(from + first + 1)
                        .arg(was.value(first, QStringLiteral("no more events")),
                             is.value(first, QStringLiteral("no more events")))
                        .arg(was.size()).arg(is.size()));
        result.notes << QStringLiteral("events a thread of the controller raises at its own pace come otherwise in a "
                                       "replay, whose calls run back to back: for such a controller, replay a trace "
                                       "written without --trace-events all, whose calls alone are compared");
        return true;
    }

    void noteEvents(CaseResult &result) const
    {
        if (!trace_.header.everyEvent) {
            result.notes << QStringLiteral("events not compared: the trace has them in batches (--trace-events all "
                                           "records each)");
            return;
        }
        const qsizetype replayed = eventsSoFar().size();
        result.notes << QStringLiteral("%1 events compared in order, call by call").arg(replayed);
    }

    const Trace &trace_;
    IsolationOptions host_;
    QHash<quint64, TraceRecord> outcomes_;
    QList<TracedEvent> recordedEvents_;
    // Declared before the controller: it outlives it.
    std::unique_ptr<EventWatch> events_;
    std::unique_ptr<ControllerProxy> controller_;
    QList<WatchedEvent> replayedEvents_;  // of the hosts before this one
    QHash<quint64, qsizetype> recordedEventsBy_;  // by call: how many events were recorded before its outcome
    qsizetype recordedChecked_ = 0;
    qsizetype replayedChecked_ = 0;
    int replayedCalls_ = 0;
    QString skippedDialog_;  // the dialog call not replayed, while the reads after it go on
};

// Why the trace cannot be replayed as it stands, or nothing. One with no call would pass having
// compared nothing; a call with no outcome line before the last call cannot come from the bench,
// which writes each outcome before the next call, whatever the call did.
QString replayRefusal(const Trace &trace)
{
    QSet<quint64> answered;
    for (const TraceRecord &record : trace.records) {
        if (record.kind == TraceKind::Outcome)
            answered.insert(record.call);
    }
    const TraceRecord *unanswered = nullptr;
    for (const TraceRecord &record : trace.records) {
        if (!record.isCall())
            continue;
        // Tested before this call is looked at, so an unanswered call is refused only if another
        // call follows it; as the last call it is allowed, standing for a process that died in it.
        if (unanswered)
            return QStringLiteral("the call of seq %1 (%2) has no outcome line, yet calls follow it: the trace was cut "
                                  "or edited").arg(unanswered->sequence).arg(unanswered->operation);
        if (!answered.contains(record.sequence))
            unanswered = &record;
    }
    if (!unanswered && answered.isEmpty())
        return QStringLiteral("it holds no call to replay");
    return {};
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

CaseResult replayTrace(const QString &traceFile, const Trace &trace, IsolationOptions host, QString *loadFailure)
{
    CaseResult result;
    result.name = QFileInfo(traceFile).fileName();
    result.title = QStringLiteral("The recorded calls give the recorded results, failures and crashes");
    // What the caller set wins; the trace's header fills only what was left empty.
    if (host.programId.isEmpty())
        host.programId = trace.header.programId;
    if (host.pluginFile.isEmpty())
        host.pluginFile = trace.header.pluginFile;
    const QString sha = host.pluginFile.isEmpty() ? QString() : fileSha256(host.pluginFile);
    if (!trace.header.pluginSha256.isEmpty() && sha != trace.header.pluginSha256)
        result.notes << QStringLiteral("the plugin is not the recorded one: %1 has SHA-256 %2, the trace %3")
                            .arg(host.pluginFile, sha.isEmpty() ? QStringLiteral("(unreadable)") : sha,
                                 trace.header.pluginSha256);
    Replayer replayer(trace, host);
    if (!replayer.run(result)) {
        *loadFailure = replayer.loadFailure;
        result.fail(QStringLiteral("a controller to replay the trace against"), replayer.loadFailure);
    }
    return result;
}

int runReplays(const ReplayRun &run)
{
    QElapsedTimer clock;
    clock.start();
    RunReport report;
    QStringList plugins;
    for (const QString &path : run.traceFiles) {
        QString error;
        const std::optional<Trace> trace = readTraceFile(path, &error);
        if (trace && !replayRefusal(*trace).isEmpty())
            error = QStringLiteral("%1: %2").arg(path, replayRefusal(*trace));
        // Refusals and read errors end the whole run with status 2 before a report is printed or
        // written, also when earlier traces were replayed already.
        if (!trace || !error.isEmpty()) {
            print(stderr, QStringLiteral("kaleidon-check: the trace cannot be replayed: %1\n").arg(error));
            return 2;
        }
        IsolationOptions host;
        host.programId = run.programId;
        host.pluginFile = run.pluginFile.isEmpty() ? QString() : QFileInfo(run.pluginFile).absoluteFilePath();
        host.environment = run.environment;
        host.backtrace = run.backtrace;
        host.sanitizer = run.sanitizer;
        // An empty choice means the trace's own plugin, the same fallback as in replayTrace, so
        // the report names the file used there.
        plugins << (host.pluginFile.isEmpty() ? trace->header.pluginFile : host.pluginFile);
        if (report.about.pluginFile.isEmpty())
            report.about = {QStringLiteral(KALEIDON_CHECK_VERSION), QStringLiteral(KALEIDON_CONTROLLER_SDK_VERSION),
                            host.programId.isEmpty() ? trace->header.programId : host.programId, plugins.last(),
                            fileSha256(plugins.last()), std::nullopt, {}, {}, {}, {}};
        QString loadFailure;
        report.cases << replayTrace(path, *trace, host, &loadFailure);
        // Without a controller the results are dropped, those of earlier traces too, and the
        // report carries the load failure instead.
        if (!loadFailure.isEmpty()) {
            report.loadFailure = loadFailure;
            report.cases.clear();
            break;
        }
    }
    plugins.removeDuplicates();
    report.subject = QStringLiteral("replay of %1 against %2").arg(run.traceFiles.join(QStringLiteral(", ")),
                                                                 plugins.join(QStringLiteral(", ")));
    report.seconds = clock.elapsed() / 1000.0;
    print(stdout, tableText(report));
    // When this gives false the status is 2, whatever the cases gave.
    const bool written = writeReportFiles(report, run.junitFile, run.jsonFile);
    return written ? exitStatus(report) : 2;
}
