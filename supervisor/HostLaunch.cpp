// SPDX-License-Identifier: MIT
#include "HostLaunch.h"

#include "WarmLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// toStdString() gives UTF-8 whatever the locale, and the order of the strings is kept.
std::vector<std::string> localStrings(const QStringList &strings)
{
    std::vector<std::string> local;
    local.reserve(std::size_t(strings.size()));
    for (const QString &text : strings)
        local.push_back(text.toStdString());
    return local;
}

}  // namespace

// Only describes the host and starts nothing. The descriptor flags it writes are promises that
// launchHost() must keep: each number named here has to be mapped in ChildSpawn::descriptors under
// the same condition.
HostCommand hostCommand(const IsolationOptions &options, bool withCallState, const QString &sanitizerRuntime,
                        const QString &sanitizerLog)
{
    HostCommand command;
    command.executable = options.hostExecutable.isEmpty() ? defaultHostExecutable() : options.hostExecutable;
    command.arguments = QStringList{QStringLiteral("--channel-fd"), QString::number(hostChannelFd),
                                    QStringLiteral("--program-id"), options.programId};
    if (withCallState)
        command.arguments << QStringLiteral("--call-state-fd") << QString::number(hostCallStateFd);
    if (!options.pluginFile.isEmpty())
        command.arguments << QStringLiteral("--plugin-file") << options.pluginFile;
    for (const QString &folder : options.searchPaths)
        command.arguments << QStringLiteral("--search-path") << folder;
    command.arguments << QStringLiteral("--frame-interval-ms") << QString::number(options.frameInterval.count())
                      << QStringLiteral("--event-bound") << QString::number(options.hostEventBound);
    if (options.backtrace)
        command.arguments << QStringLiteral("--crash-report-fd") << QString::number(hostCrashReportFd);
    if (options.waitForDebugger)
        command.arguments << QStringLiteral("--wait-for-debugger");
    // Later settings replace earlier ones of the same name, so the order decides: this program's
    // own environment first, then options.environment, then the sanitizer's settings.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto insert = [&environment](const QString &setting) {
        // Splits at the first '=' only: "A=b=c" sets A to "b=c", and a setting without '=' becomes
        // a variable with an empty value.
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    };
    for (const QString &setting : options.environment)
        insert(setting);
    if (!sanitizerRuntime.isEmpty()) {
        // Comes after the options' settings because sanitizerEnvironment() is handed the
        // environment with those already in it.
        for (const QString &setting : sanitizerEnvironment(options.sanitizer, sanitizerRuntime, sanitizerLog, environment))
            insert(setting);
    }
    command.environment = environment.toStringList();
    command.outputFile = options.outputFile;
    command.errorFile = options.errorFile;
    command.dumpCore = options.backtrace;
    return command;
}

// Defined here and not in the header, which only forward-declares QTemporaryDir: the unique_ptr
// member needs the complete type to destroy it.
LaunchedHost::LaunchedHost() = default;

// Both descriptors are exchanged for -1, so that the destructor of the moved-from object closes
// nothing. A plain copy would have each number closed twice, the second time perhaps as someone
// else's descriptor.
LaunchedHost::LaunchedHost(LaunchedHost &&other) noexcept
    : process(std::move(other.process)), channel(std::exchange(other.channel, -1)),
      callState(std::move(other.callState)), crashReport(std::exchange(other.crashReport, -1)), executable(std::move(other.executable)),
      image(std::move(other.image)), launchedAt(std::move(other.launchedAt)), startFolder(std::move(other.startFolder)), frameInterval(other.frameInterval),
      sanitizerFolder(std::move(other.sanitizerFolder)), sanitizerLogPrefix(std::move(other.sanitizerLogPrefix)),
      sanitizerLog(std::move(other.sanitizerLog))
{
}

// Closes what is still owned here. ControllerProxy::takeHost() leaves -1 in channel when it hands
// it to its socket, but crashReport stays with this object, so a notifier watching it has to go
// first.
LaunchedHost::~LaunchedHost()
{
    if (channel >= 0)
        ::close(channel);
    if (crashReport >= 0)
        ::close(crashReport);
}

// What the bench keeps is stored in launched as soon as it exists, so that a throw further down
// releases it through the destructor.
std::unique_ptr<LaunchedHost> launchHost(const IsolationOptions &options, HostEntry entry)
{
    auto launched = std::make_unique<LaunchedHost>();
    launched->callState = CallState::create();
    QString runtime, logPrefix;
    // Done before any socket is made: a missing runtime or folder then fails with no descriptor of
    // the host's to close.
    if (options.sanitizer != Sanitizer::None) {
        const QString title = sanitizerTitle(options.sanitizer);
        runtime = sanitizerRuntime(options.sanitizer);
        if (runtime.isEmpty())
            throw ControllerFailure::Error(ControllerFailure::HostFailed,
                                           QStringLiteral("The %1 runtime is not installed (apt install %2).")
                                               .arg(title, sanitizerRuntimePackage(options.sanitizer)));
        launched->sanitizerFolder = std::make_unique<QTemporaryDir>();
        if (!launched->sanitizerFolder->isValid())
            throw ControllerFailure::Error(ControllerFailure::HostFailed,
                                           QStringLiteral("No folder for the %1's reports could be made: %2")
                                               .arg(title, launched->sanitizerFolder->errorString()));
        // Only a prefix: the runtime appends its process id, so process 412 writes "report.412".
        // confirmStart() works out the full name.
        logPrefix = launched->sanitizerFolder->filePath(QStringLiteral("report"));
    }
    // Without a sanitizer, runtime and logPrefix are still empty, and hostCommand() adds no
    // settings for one.
    const HostCommand command = hostCommand(options, launched->callState.descriptor() >= 0, runtime, logPrefix);
    auto failed = [&command](const QString &why) { return hostStartFailure(command.executable, why); };
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw failed(QString::fromLocal8Bit(std::strerror(errno)));
    const int hostEnd = ends[1];
    // From here the destructor closes the bench's end. The host's end has no owner and is closed
    // by hand.
    launched->channel = ends[0];
    int crashReportEnd = -1;
    if (options.backtrace) {
        int reportEnds[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, reportEnds) != 0) {
            ::close(hostEnd);
            throw failed(QString::fromLocal8Bit(std::strerror(errno)));
        }
        launched->crashReport = reportEnds[0];
        crashReportEnd = reportEnds[1];
    }

    ChildSpawn spawn;
    spawn.executable = command.executable.toStdString();
    spawn.arguments = localStrings(command.arguments);
    spawn.environment = localStrings(command.environment);
    spawn.outputFile = command.outputFile.toStdString();
    spawn.errorFile = command.errorFile.toStdString();
    // Each pair is the descriptor's number here and the number the host finds it at, the one its
    // arguments name.
    spawn.descriptors = {{hostEnd, hostChannelFd}};
    // The same test that hostCommand() was given as withCallState, so that flag and descriptor
    // come together or not at all.
    if (launched->callState.descriptor() >= 0)
        spawn.descriptors.push_back({launched->callState.descriptor(), hostCallStateFd});
    if (crashReportEnd >= 0)
        spawn.descriptors.push_back({crashReportEnd, hostCrashReportFd});
    spawn.dumpCore = command.dumpCore;
    spawn.ownProcessGroup = true;  // a group of its own, which the bench ends with the host
    spawn.endsWithParent = true;
    spawn.contained = true;
    spawn.launcher = WarmLauncher::shared();
    launched->image = command.executable;
    // A sanitizer's runtime, or another setting of the dynamic loader, takes an exec.
    if (entry && startsAsThisProgram(spawn.environment)) {
        // Replaces the exec only. The arguments and descriptors set above stay in the spawn, and
        // command.executable still names the host in failures.
        spawn.runInstead = entry;
        launched->image = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    }
    std::string error;
    std::optional<ChildProcess> process = ChildProcess::begin(spawn, &error);
    ::close(hostEnd);
    // The bench's copies of the host's ends go whether or not the start worked. One kept open
    // would hold the connection up after the host had ended, and the bench would not see it close.
    if (crashReportEnd >= 0)
        ::close(crashReportEnd);
    // Only after begin(), which needs the descriptor to hand it on. The notes themselves are still
    // read afterwards, by ControllerProxy.
    launched->callState.closeDescriptor();
    // Tested after the closing above, so that a failed start leaves none of those descriptors
    // open.
    if (!process)
        throw failed(QString::fromStdString(error));
    launched->process = std::move(*process);
    launched->sanitizerLogPrefix = logPrefix;
    launched->executable = command.executable;
    launched->launchedAt = QDateTime::currentDateTime();
    launched->startFolder = QDir::currentPath();
    launched->frameInterval = options.frameInterval;
    return launched;
}

// The second half of launchHost(), and the first point where a failed exec shows. The log is named
// from ownPid(), not pid(), as the two can differ for a contained host: own id 2 gives "report.2".
// A log already named is kept by a second call.
void confirmStart(LaunchedHost &host)
{
    std::string error;
    if (!host.process.confirmStarted(&error))
        throw hostStartFailure(host.executable, QString::fromStdString(error));
    // The runtime names its log by the id the host sees as its own.
    if (!host.sanitizerLogPrefix.isEmpty() && host.sanitizerLog.isEmpty())
        host.sanitizerLog = host.sanitizerLogPrefix + u'.' + QString::number(host.process.ownPid());
}

ControllerFailure::Error hostStartFailure(const QString &executable, const QString &why)
{
    // The two-argument arg() fills both places in one pass, so a "%2" within the file's path is
    // left as it is.
    return ControllerFailure::Error(ControllerFailure::HostFailed,
                                    QStringLiteral("The controller host %1 could not be started: %2").arg(executable, why));
}

// exit.code has two meanings, told apart by exit.signalled: a signal's number when set, else the
// exit status.
QString describeExit(const ChildExit &exit)
{
    if (!exit.signalled)
        return QStringLiteral("exited with status %1").arg(exit.code);
    // The same words in every language: a golden file or a report made on one machine holds
    // this text, and strsignal() would give it in the language of the machine it is read on.
    const char *name = ::sigdescr_np(exit.code);
    // sigdescr_np() returns null for a number it does not know: 9 gives "signal 9 (Killed)", 200
    // gives "signal 200 (unknown signal)".
    return QStringLiteral("signal %1 (%2)").arg(exit.code).arg(name ? QLatin1String(name) : QLatin1String("unknown signal"));
}

QString defaultHostExecutable()
{
    // applicationDirPath() needs the QCoreApplication to exist. cleanPath() folds ".." by text
    // alone, so "/opt/bin/../lib/host" becomes "/opt/lib/host", and whether the file exists is not
    // looked at.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                           + QStringLiteral(KALEIDON_HOST_RELPATH));
}
