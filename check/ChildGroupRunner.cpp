/*
 * Runs one group of checks in a child process started from this same executable and feeds the
 * lines it prints to a RunCollector. The collector serves two ends: it takes in the child's
 * reports, and the watchdog asks it for the call in progress to decide whether the child has hung.
 * A local event loop drives this until the child finishes or fails to start; what output is left
 * is then read before the group is closed with the way the child ended.
 */
#include "ChildGroupRunner.h"

#include "CheckCommandLine.h"
#include "ChildProtocol.h"
#include "Probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstring>

namespace {

QString howItEnded(const QProcess &process)
{
    if (process.exitStatus() == QProcess::NormalExit)
        return QStringLiteral("exited with status %1").arg(process.exitCode());
    const int signal = process.exitCode();
    return QStringLiteral("signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)));
}

// What has hung, if anything: the call in progress, past the hang limit (the dialogs wait for
// a person), or the child itself, silent for longer than any wait between calls.
std::optional<QString> hang(const RunCollector &collector, const QElapsedTimer &sinceLastLine)
{
    // A pending dialog call meets neither test below, so it may stay open without limit.
    const auto &pending = collector.callInProgress();
    if (pending && pending->kind != CallKind::Dialog && pending->since.elapsed() > hangLimit.count())
        return QStringLiteral("%1 did not return within %2 ms, so the controller was ended.")
            .arg(operationOf(pending->call)).arg(hangLimit.count());
    if (!pending && sinceLastLine.elapsed() > hangLimit.count())
        return QStringLiteral("The controller stopped answering for %1 ms after %2, so it was ended.")
            .arg(hangLimit.count())
            .arg(collector.lastCall().isEmpty() ? QStringLiteral("it was started") : operationOf(collector.lastCall()));
    return std::nullopt;
}

}  // namespace

ChildGroupRunner::ChildGroupRunner(QStringList childArguments) : childArguments_(std::move(childArguments)) {}

void ChildGroupRunner::run(const GroupPlan &plan, const GroupSettings &settings, RunCollector &collector)
{
    QStringList arguments{QStringLiteral("--") + childGroupOption(), plan.name};
    // A negative count stands for every game, so the option is left out.
    if (settings.games >= 0)
        arguments << QStringLiteral("--games") << QString::number(settings.games);
    if (!settings.gameToRun.isEmpty())
        arguments << QStringLiteral("--start-game") << settings.gameToRun;
    arguments << childArguments_;

    QProcess child;
    // The controller's own messages go where the user sees them.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QElapsedTimer sinceLastLine;
    sinceLastLine.start();
    // Only a whole line restarts the silence clock; a partial one stays buffered until its newline
    // comes.
    const auto readLines = [&] {
        if (child.canReadLine())
            sinceLastLine.start();
        while (child.canReadLine())
            dispatchChildLine(child.readLine(), collector);
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, readLines);
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    // finished() is not emitted when the start fails, so the loop needs this second way out. A
    // crash does lead to finished() and must not quit here.
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (const std::optional<QString> what = hang(collector, sinceLastLine)) {
            // Reported before the kill, so the reason is on record when the child's end arrives.
            collector.controllerGone(*what);
            watchdog.stop();
            child.kill();
        }
    });
    watchdog.start(100);

    collector.beginGroup(plan);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // A start that failed at once has already emitted its error, when quit() had no loop to end;
    // exec() would then never return.
    if (child.state() != QProcess::NotRunning || child.error() != QProcess::FailedToStart)
        loop.exec();
    watchdog.stop();
    child.waitForFinished(-1);
    // Takes the lines that arrived with the child's end, which must reach the collector before
    // endGroup().
    readLines();
    if (child.error() == QProcess::FailedToStart) {
        collector.loadFailed(QStringLiteral("The checking process could not be started: %1").arg(child.errorString()));
        collector.endGroup();
        return;
    }
    collector.endGroup(std::pair{child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, howItEnded(child)});
}
