// kaleidon-check: runs the conformance checks on a controller plugin and reports them.
//
// The parent process runs no controller code. Each part of the run gets a controller of its own,
// in a supervised host when the tool is built with one, otherwise in a child process of this
// program, started with the hidden part option; either way a crash or a hang is a finding.
#include "CheckCommandLine.h"
#include "ChildProtocol.h"
#include "InProcessSource.h"
#include "Reports.h"
#include "RunCollector.h"
#ifdef KALEIDON_CHECK_ISOLATED
#  include "IsolatedSource.h"
#else
#  include "ChildGroupRunner.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

namespace {

// Headless unless a window system is there to be used: the checks need none.
void runOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool isChild(int argc, char *argv[])
{
    const QByteArray option = "--" + childGroupOption().toLatin1();
    for (int index = 1; index < argc; ++index)
        if (option == argv[index])
            return true;
    return false;
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

std::optional<CheckOptions> parse(int &status)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(KALEIDON_CHECK_VERSION));
    const ParsedCommandLine parsed = parseCheckCommandLine(QCoreApplication::arguments());
    if (!parsed.options) {
        print(parsed.status == 0 ? stdout : stderr, parsed.message);
        status = parsed.status;
    }
    return parsed.options;
}

// A child: one part, with its controller in this process, reported on the saved standard output.
int runChild(int argc, char *argv[])
{
    // Whatever the controller prints on its standard output joins its standard error, so that
    // only the protocol's lines reach the parent.
    const int protocol = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    QApplication app(argc, argv);
    int status = 0;
    const std::optional<CheckOptions> options = parse(status);
    if (!options)
        return status;
    InProcessSource source(options->programId, options->pluginFile);
    ChildProtocolWriter writer(protocol);
    runGroup(*options->childGroup, source, {options->games, options->gameToRun}, writer);
    return 0;
}

QString subject(const CheckOptions &options)
{
    if (options.pluginFile.isEmpty())
        return QStringLiteral("\"%1\", the plugin the bench finds for it").arg(options.programId);
    return QStringLiteral("\"%1\" from %2").arg(options.programId, options.pluginFile);
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size())
        return true;
    print(stderr, QStringLiteral("kaleidon-check: cannot write %1: %2\n").arg(path, file.errorString()));
    return false;
}

int runCheck(CheckOptions options)
{
    if (!options.pluginFile.isEmpty())
        options.pluginFile = QFileInfo(options.pluginFile).absoluteFilePath();
    QElapsedTimer clock;
    clock.start();
    RunCollector collector(options.slowBound, options.dialogs);
#ifdef KALEIDON_CHECK_ISOLATED
    IsolatedSource source(options.programId, options.pluginFile);
    const auto runPart = [&](const GroupPlan &plan, const GroupSettings &settings) {
        collector.beginGroup(plan);
        runGroup(plan.group, source, settings, collector);
        collector.endGroup();
    };
#else
    ChildGroupRunner runner(controllerArguments(options));
    const auto runPart = [&](const GroupPlan &plan, const GroupSettings &settings) {
        runner.run(plan, settings, collector);
    };
#endif
    for (const GroupPlan &plan : groupPlans()) {
        if (plan.group == Group::Dialogs && !options.dialogs)
            continue;
        const QString gameToRun = plan.group == Group::Lifetime ? collector.gamesRan().value(0) : QString();
        runPart(plan, {options.games, gameToRun});
        if (collector.loadFailure())
            break;
    }
    RunReport report{subject(options), collector.results(), collector.loadFailure(), clock.elapsed() / 1000.0};
    if (report.loadFailure)
        report.cases.clear();
    print(stdout, tableText(report));
    const bool written = writeFile(options.junitFile, junitXml(report)) && writeFile(options.jsonFile, jsonText(report));
    return written ? exitStatus(report) : 2;
}

}  // namespace

int main(int argc, char *argv[])
{
    runOffscreenWithoutDisplay();
    if (isChild(argc, argv))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    int status = 0;
    const std::optional<CheckOptions> options = parse(status);
    return options ? runCheck(*options) : status;
}
