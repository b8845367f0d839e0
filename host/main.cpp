// SPDX-License-Identifier: MIT
// kaleidon-controller-host: runs one controller in a process of its own, for the bench that
// started it, on the channel the bench handed down. Not meant to be started by hand.
//
//   kaleidon-controller-host --channel-fd FD --program-id ID [--plugin-file FILE]
//                            [--frame-interval-ms MS] [--event-bound EVENTS] [--search-path DIR]...
//                            [--call-state-fd FD] [--crash-report-fd FD] [--wait-for-debugger]
//   kaleidon-controller-host --launcher FD   (a warm launcher, whose forks are hosts: WarmLauncher.h)
#include "ControllerFacility.h"
#include "ChildProcesses.h"
#include "ControllerServer.h"
#include "DebuggerWait.h"
#include "FatalSignals.h"
#include "WarmLauncher.h"

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int main(int argc, char *argv[])
{
    // A launcher comes back from here only in each host it forks, with that host's arguments.
    if (argc == 3 && std::strcmp(argv[1], "--launcher") == 0) {
        const LaunchedArguments launched = serveLaunches(std::atoi(argv[2]));
        argc = launched.count;
        argv = launched.values;
    }
    // The controller's lines reach the bench's output as they are written, also when it crashes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Controllers show dialogs and windows of their own: a full widgets application.
    QApplication app(argc, argv);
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
    // them the host finds the bench's own controllers relative to itself, as the bench does.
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
