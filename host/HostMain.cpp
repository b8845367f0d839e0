// SPDX-License-Identifier: MIT
#include "HostMain.h"

#include "ControllerFacility.h"
#include "ChildProcesses.h"
#include "ControllerServer.h"
#include "DebuggerWait.h"
#include "FatalSignals.h"

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>

namespace {

QString argumentAfter(const QStringList &arguments, const QString &option)
{
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// Every value given to a repeated option, in order.
QStringList valuesOf(const QStringList &arguments, const QString &option)
{
    QStringList values;
    for (qsizetype at = arguments.indexOf(option); at >= 0 && at + 1 < arguments.size();
         at = arguments.indexOf(option, at + 2))
        values << arguments.at(at + 1);
    return values;
}

// How the bench asked for its events to be paced; the defaults where it did not say.
OutgoingChannel::Pacing pacingFrom(const QStringList &arguments)
{
    OutgoingChannel::Pacing pacing;
    bool valid = false;
    const int interval = argumentAfter(arguments, QStringLiteral("--frame-interval-ms")).toInt(&valid);
    if (valid && interval > 0)
        pacing.frameInterval = std::chrono::milliseconds(interval);
    const qulonglong bound = argumentAfter(arguments, QStringLiteral("--event-bound")).toULongLong(&valid);
    if (valid && bound > 0)
        pacing.eventBound = std::size_t(bound);
    return pacing;
}

}  // namespace

int runControllerHost(int argc, char *argv[])
{
    // The controller's lines reach the bench's output as they are written, also when it crashes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Controllers show dialogs and windows of their own: a full widgets application.
    QApplication app(argc, argv);
    // Named so also in a process forked from the bench without exec, whose program file, which
    // Qt takes the default name from, is the bench's; and the bench's name and version, set before
    // the fork, are not this program's.
    QCoreApplication::setApplicationName(QStringLiteral("kaleidon-controller-host"));
    QCoreApplication::setApplicationVersion(QString());
    // A controller's windows belong to the controller; the host ends when the bench says so.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    bool validFd = false;
    const int channelFd = argumentAfter(arguments, QStringLiteral("--channel-fd")).toInt(&validFd);
    const QString programId = argumentAfter(arguments, QStringLiteral("--program-id"));
    if (!validFd || programId.isEmpty()) {
        std::fprintf(stderr, "kaleidon-controller-host is started by the bench, not by hand.\n");
        return 2;
    }

    // The channel is the bench's and this host's alone: no process the controller starts inherits it.
    ::fcntl(channelFd, F_SETFD, FD_CLOEXEC);
    // With the bench's --backtrace: a fatal signal waits for the bench to take the backtrace.
    bool validReportFd = false;
    const int crashReportFd = argumentAfter(arguments, QStringLiteral("--crash-report-fd")).toInt(&validReportFd);
    if (validReportFd) {
        ::fcntl(crashReportFd, F_SETFD, FD_CLOEXEC);
        reportFatalSignals(crashReportFd);
    }

    // Whatever the controller starts stays this host's, to end with it.
    ChildProcesses::adoptOrphans();

    ControllerFacility facility;
    // The bench names the folders it searches, so that both modes find the same plugin; without
    // them the host finds the bench's own controllers relative to its program, as the bench does
    // (a host forked from the bench is always told the folders).
    const QStringList searchPaths = valuesOf(arguments, QStringLiteral("--search-path"));
    if (!searchPaths.isEmpty())
        facility.setSearchPaths(searchPaths);
    else
        facility.setOwnFolder(QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                              + QStringLiteral(KALEIDON_HOST_CONTROLLER_RELDIR)));
    if (arguments.contains(QStringLiteral("--wait-for-debugger")))
        waitForDebugger(channelFd);
    bool validStateFd = false;
    const int callStateFd = argumentAfter(arguments, QStringLiteral("--call-state-fd")).toInt(&validStateFd);
    ControllerServer server(channelFd, pacingFrom(arguments),
                            validStateFd ? CallState::adopt(callStateFd) : CallState());
    if (!server.start(facility, programId, argumentAfter(arguments, QStringLiteral("--plugin-file"))))
        return 2;
    return QApplication::exec();
}
