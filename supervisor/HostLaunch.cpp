// SPDX-License-Identifier: MIT
#include "HostLaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

int launchHost(QProcess &process, const QString &executable, const QStringList &arguments,
               const HostOutputFiles &files, bool dumpCore, int callState, QString *error)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const int hostEnd = ends[1];
    const pid_t bench = ::getpid();
    process.setProgram(executable);
    process.setArguments(arguments);
    // The controller's output is the bench's output; it reads nothing of the bench's input.
    process.setProcessChannelMode(files.output.isEmpty() && files.error.isEmpty() ? QProcess::ForwardedChannels
                                                                                   : QProcess::SeparateChannels);
    if (!files.output.isEmpty())
        process.setStandardOutputFile(files.output, QIODevice::Append);
    if (!files.error.isEmpty())
        process.setStandardErrorFile(files.error, QIODevice::Append);
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process.setChildProcessModifier([hostEnd, bench, dumpCore, callState] {
        if (dumpCore) {
            rlimit limit{};
            if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
                limit.rlim_cur = limit.rlim_max;
                ::setrlimit(RLIMIT_CORE, &limit);
            }
        }
        // Moved out of the way first, since either may sit on the other's place; the copies that
        // dup2 makes are the ones the host keeps (not close-on-exec).
        ::dup2(::fcntl(hostEnd, F_DUPFD_CLOEXEC, 10), hostChannelFd);
        if (callState >= 0)
            ::dup2(::fcntl(callState, F_DUPFD_CLOEXEC, 10), hostCallStateFd);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setpgid(0, 0);  // a group of its own, which the bench ends with the host
        if (::getppid() != bench)  // the bench died before the line above took effect
            ::_exit(1);
    });
    process.start();
    const bool started = process.waitForStarted();
    ::close(hostEnd);
    if (!started) {
        ::close(ends[0]);
        *error = process.errorString();
        return -1;
    }
    return ends[0];
}

QString describeExit(const QProcess &process)
{
    if (process.exitStatus() == QProcess::NormalExit)
        return QStringLiteral("exited with status %1").arg(process.exitCode());
    const int signal = process.exitCode();
    return QStringLiteral("signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(::strsignal(signal)));
}

QString defaultHostExecutable()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(KALEIDON_HOST_RELPATH));
}
