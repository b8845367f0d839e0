// SPDX-License-Identifier: MIT
// kaleidon-check: runs the conformance checks on a controller plugin and reports them.
//
// This process runs no controller code. Each part of the run gets a controller of its own, in a
// supervised host, so that a crash or a hang is a finding and the run goes on.
#include "CheckCommandLine.h"
#include "ControllerFacility.h"
#include "DebuggerPrompt.h"
#include "Exploration.h"
#include "HostOutput.h"
#include "HostLaunch.h"
#include "HostPluginChoice.h"
#include "Replay.h"
#include "Reports.h"
#include "RunCollector.h"
#include "TraceFormat.h"
#include "WarmLauncher.h"
#include "WorkingFolder.h"
#include "ScriptCheck.h"

#include <kaleidon/ControllerFactory.h>

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

// Headless unless a window system is there to be used: the checks need none. The hosts inherit it.
void runOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Without a runtime folder (as for root in a CI container) Qt warns on the standard error of every
// host, and the warning would stand in each case's controller errors as if the controller wrote it:
// the run makes one of its own, which its hosts inherit.
std::optional<QTemporaryDir> giveRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return std::nullopt;
    std::optional<QTemporaryDir> folder(std::in_place, QDir::tempPath() + QStringLiteral("/kaleidon-check-runtime-XXXXXX"));
    if (folder->isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    return folder;
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

std::optional<CheckOptions> parse(int &status)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(KALEIDON_CHECK_VERSION));
    const ParsedCommandLine parsed = parseCheckCommandLine(QCoreApplication::arguments(), caseNames());
    if (!parsed.options) {
        print(parsed.status == 0 ? stdout : stderr, parsed.message);
        status = parsed.status;
    }
    return parsed.options;
}

QString subject(const CheckOptions &options)
{
    if (options.pluginFile.isEmpty())
        return QStringLiteral("\"%1\", the plugin the bench finds for it").arg(options.programId);
    return QStringLiteral("\"%1\" from %2").arg(options.programId, options.pluginFile);
}

// The plugin file the host will load, and its hash: named, or found where the host looks.
RunSubject subjectOf(const CheckOptions &options)
{
    RunSubject about{QStringLiteral(KALEIDON_CHECK_VERSION), QStringLiteral(KALEIDON_CONTROLLER_SDK_VERSION),
                     options.programId, options.pluginFile, {}, std::nullopt, {}, {}, {}, {}};
    if (about.pluginFile.isEmpty()) {
        const PluginChoice choice = hostPluginChoice(options.programId);
        about.pluginFile = choice.file;
        about.pluginsPassedOver = choice.passedOver;
        about.passedOverNotice = ControllerFacility::passedOverNotice(choice, options.programId);
        about.pluginsNotLoaded = choice.unloadable;
        about.notLoadedNotices = ControllerFacility::unloadableNotices(choice);
    }
    if (!about.pluginFile.isEmpty())
        about.pluginSha256 = fileSha256(about.pluginFile);
    if (options.explore.enabled)
        about.seed = options.explore.seed;
    return about;
}

// Where the exploration writes its shortest failing sequence.
QString exploreTraceFile(const ExploreOptions &options)
{
    return QFileInfo(options.traceFile.isEmpty() ? QStringLiteral("kaleidon-explore-%1.jsonl").arg(options.seed)
                                                 : options.traceFile).absoluteFilePath();
}

void exploreInto(RunCollector &collector, const ExploreOptions &options, IsolationOptions host, QDeadlineTimer deadline)
{
    const QString traceFile = exploreTraceFile(options);
    print(stderr, QStringLiteral("kaleidon-check: exploring with seed %1\n").arg(options.seed));
    HostOutput output;
    output.routeInto(host);
    collector.caseBegins(QStringLiteral("explore"));
    collector.attachOutput(&output);
    const ExploreOutcome outcome = explore(options, host, traceFile, deadline);
    collector.caseDone(outcome.result);
    collector.attachOutput(nullptr);
    if (outcome.cutByRunDeadline)
        collector.timeLimitReached();
}

// Whether the part is run for `onlyCase` (all run without one): the part that decides it, the
// games part for a case that runs one of its games, and every timed part for the time bound.
bool partRunsFor(const GroupPlan &plan, const QString &onlyCase)
{
    if (onlyCase.isEmpty() || plan.cases.contains(onlyCase))
        return true;
    if (onlyCase == u"timing")
        return plan.group != Group::Dialogs;
    return plan.group == Group::Games && (onlyCase == u"stress" || onlyCase == u"lifetime");
}

QString absolute(const QString &file)
{
    return file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

// A case the author requires fails when it was skipped.
void failRequiredSkips(QList<CaseResult> &cases, const QStringList &required)
{
    for (CaseResult &result : cases) {
        if (result.verdict == Verdict::Skip && required.contains(result.name)) {
            const QString reason = result.reason;
            result.verdict = Verdict::Pass;
            result.fail(QStringLiteral("the case runs (--require %1)").arg(result.name),
                        QStringLiteral("it was skipped: %1").arg(reason));
        }
    }
}

// The check starts hundreds of hosts: each is forked from one warm launcher rather than exec'd.
// A host with a sanitizer's runtime preloaded is exec'd, as is every one once the launcher has gone.
void startLauncher(const IsolationOptions &host)
{
    if (host.sanitizer != Sanitizer::None)
        return;
    const QString executable = host.hostExecutable.isEmpty() ? defaultHostExecutable() : host.hostExecutable;
    std::string error;
    WarmLauncher::startShared(executable.toStdString(), &error);
}

// A broken build of the author's beside the plugin found: checking what runs in its place would
// pass the author's plugin unchecked.
int refuseUnloadable(const CheckOptions &options, RunSubject about, const QString &failure)
{
    const RunReport report{subject(options), std::move(about), {}, failure, 0, false};
    print(stdout, tableText(report));
    return writeReportFiles(report, options.junitFile, options.jsonFile) ? exitStatus(report) : 2;
}

int runCheck(CheckOptions options)
{
    // A case asked for by name is run, also one that runs only when asked for.
    options.explore.enabled = options.explore.enabled || options.onlyCase == u"explore";
    options.dialogs = options.dialogs || options.onlyCase == u"dialogs";
    if (options.explore.enabled && !options.explore.seedGiven)
        options.explore.seed = QRandomGenerator::system()->generate64() >> 1;
    if (!options.pluginFile.isEmpty())
        options.pluginFile = QFileInfo(options.pluginFile).absoluteFilePath();
    QElapsedTimer clock;
    clock.start();
    RunSubject about = subjectOf(options);
    if (!about.pluginsNotLoaded.isEmpty())
        return refuseUnloadable(options, about, uncheckedBecauseUnloadable({about.pluginFile, {}, about.pluginsNotLoaded}));
    const WorkingFolderWatch workingFolder;
    RunCollector collector(options.slowBound, options.dialogs, options.explore.enabled, options.timeout);
    const QDeadlineTimer deadline(options.timeout);
    IsolationOptions host;
    host.programId = options.programId;
    host.pluginFile = options.pluginFile;
    host.environment = options.environment;
    host.backtrace = options.backtrace;
    host.sanitizer = options.sanitizer;
    host.waitForDebugger = options.waitForDebugger;
    host.waitingForDebugger = promptForDebugger;
    // Another build of the host, to check this tool itself against one.
    host.hostExecutable = qEnvironmentVariable("KALEIDON_CONTROLLER_HOST");
    startLauncher(host);
    const PartRunner runPart = [&](Group group, GroupSink &sink) {
        const bool runsAGame = group == Group::Lifetime || group == Group::Stress;
        const QString gameToRun = runsAGame ? collector.gamesRan().value(0) : QString();
        runGroup(group, host, {options.games, options.allowNoStart, gameToRun, deadline}, sink);
    };
    for (const GroupPlan &plan : groupPlans()) {
        if ((plan.group == Group::Dialogs && !options.dialogs) || !partRunsFor(plan, options.onlyCase))
            continue;
        if (deadline.hasExpired())
            collector.timeLimitReached();
        if (collector.cutShort())
            break;
        collector.beginGroup(plan);
        runPart(plan.group, collector);
        collector.endGroup();
        if (collector.loadFailure())
            break;
    }
    if (!collector.loadFailure() && !collector.cutShort())
        collector.timeAgain(runPart, deadline);
    if (options.explore.enabled && !collector.loadFailure() && !collector.cutShort())
        exploreInto(collector, options.explore, host, deadline);
    RunReport report{subject(options), std::move(about), collector.results(), collector.loadFailure(),
                     clock.elapsed() / 1000.0, collector.cutShort()};
    if (report.loadFailure)
        report.cases.clear();
    if (!options.onlyCase.isEmpty())
        report.cases.removeIf([&](const CaseResult &result) { return result.name != options.onlyCase; });
    const QStringList ownFiles{exploreTraceFile(options.explore), absolute(options.junitFile), absolute(options.jsonFile)};
    const QStringList hostEnvironment = QProcessEnvironment::systemEnvironment().toStringList() + options.environment;
    judgeWorkingFolder(report.cases, QDir::currentPath(), workingFolder.added(ownFiles, hostEnvironment));
    failRequiredSkips(report.cases, options.required);
    print(stdout, tableText(report));
    const bool written = writeReportFiles(report, options.junitFile, options.jsonFile);
    return written ? exitStatus(report) : 2;
}

}  // namespace

int main(int argc, char *argv[])
{
    runOffscreenWithoutDisplay();
    const std::optional<QTemporaryDir> runtimeFolder = giveRuntimeFolder();
    QCoreApplication app(argc, argv);
    int status = 0;
    const std::optional<CheckOptions> options = parse(status);
    if (options && !options->scripts.isEmpty())
        return runScriptChecks({options->scripts, options->golden, options->rebaseline, options->rebaselineMissing,
                                options->programIdGiven ? options->programId : QString(), options->pluginFile,
                                options->junitFile, options->environment, options->backtrace, options->sanitizer});
    if (options && !options->replays.isEmpty())
        return runReplays({options->replays, options->programIdGiven ? options->programId : QString(),
                           options->pluginFile, options->junitFile, options->jsonFile, options->environment,
                           options->backtrace, options->sanitizer});
    return options ? runCheck(*options) : status;
}
