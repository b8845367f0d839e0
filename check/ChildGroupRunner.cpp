#include "ChildGroupRunner.h"

#include "CheckCommandLine.h"
#include "ChildProtocol.h"

#include <QCoreApplication>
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

// Whether the call in progress has run past the hang limit; the dialogs wait for a person.
bool hung(const RunCollector &collector)
{
    const auto &pending = collector.callInProgress();
    return pending && pending->kind != CallKind::Dialog && pending->since.elapsed() > hangLimit.count();
}

}  // namespace

ChildGroupRunner::ChildGroupRunner(QStringList childArguments) : childArguments_(std::move(childArguments)) {}

void ChildGroupRunner::run(const GroupPlan &plan, const GroupSettings &settings, RunCollector &collector)
{
    QStringList arguments{QStringLiteral("--") + childGroupOption(), plan.name};
    if (settings.games >= 0)
        arguments << QStringLiteral("--games") << QString::number(settings.games);
    if (!settings.gameToRun.isEmpty())
        arguments << QStringLiteral("--start-game") << settings.gameToRun;
    arguments << childArguments_;

    QProcess child;
    // The controller's own messages go where the user sees them.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    const auto readLines = [&] {
        while (child.canReadLine())
            dispatchChildLine(child.readLine(), collector);
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, readLines);
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        if (!hung(collector))
            return;
        const QString call = collector.callInProgress()->call;
        collector.controllerLost(QStringLiteral("%1 did not return within %2 s; the controller was ended")
                                     .arg(call).arg(hangLimit.count() / 1000));
        child.kill();
    });
    watchdog.start(100);

    collector.beginGroup(plan);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (child.state() != QProcess::NotRunning || child.error() != QProcess::FailedToStart)
        loop.exec();
    watchdog.stop();
    child.waitForFinished(-1);
    readLines();
    if (child.error() == QProcess::FailedToStart) {
        collector.loadFailed(QStringLiteral("The checking process could not be started: %1").arg(child.errorString()));
        collector.endGroup();
        return;
    }
    collector.endGroup(std::pair{child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, howItEnded(child)});
}
