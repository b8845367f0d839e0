// SPDX-License-Identifier: MIT
#include "CrashReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <csignal>
#include <sys/resource.h>

namespace {

QString kernelSetting(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
}

// The file name core_pattern gives: %p the process id, %e the program's name (as the kernel keeps
// it, 15 characters at most), %h the host name, %% a percent sign. Empty for a pattern with
// specifiers whose values this program cannot know (%t, the time of the dump, among them): the
// folder is then searched for the newest core of the process instead.
QString expandPattern(const QString &pattern, ProcessIds ids, const QString &program)
{
    QString name;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != u'%' || i + 1 == pattern.size()) {
            name += pattern.at(i);
            continue;
        }
        switch (pattern.at(++i).unicode()) {
        case 'p':
            name += QString::number(ids.ownPid);
            break;
        case 'P':
            name += QString::number(ids.pid);
            break;
        case 'e':
            name += program.left(15);
            break;
        case 'h':
            name += QSysInfo::machineHostName();
            break;
        case '%':
            name += u'%';
            break;
        default:
            return {};
        }
    }
    return name;
}

// The innermost frames of each thread that a backtrace shows: enough for any sound stack, and a
// stack that overflowed shows its recursion without thousands of lines of it.
constexpr int framesShown = 100;

QString resolved(const QString &name, const QString &workingDir)
{
    return QFileInfo(name).isAbsolute() ? name : QDir(workingDir).filePath(name);
}

}  // namespace

bool dumpsCore(int signal)
{
    switch (signal) {
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS:
    case SIGXCPU:
    case SIGXFSZ:
        return true;
    default:
        return false;
    }
}

bool coreGoesToWorkingFolder(bool limitRaised)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0 && (limitRaised ? limit.rlim_max : limit.rlim_cur) == 0)
        return false;
    const QString pattern = kernelSetting("/proc/sys/kernel/core_pattern");
    return !pattern.startsWith(u'|') && !pattern.startsWith(u'/');
}

QString workingFolderOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

CoreDump findCore(ProcessIds ids, int signal, bool kernelDumped, const QString &executable, const HostFolders &folders,
                  const QDateTime &since, bool limitRaised)
{
    CoreDump core;
    if (!dumpsCore(signal)) {
        core.note = QStringLiteral("this signal dumps no core");
        return core;
    }
    const QString pattern = kernelSetting("/proc/sys/kernel/core_pattern");
    if (pattern.startsWith(u'|')) {
        const QString handler = pattern.mid(1).section(u' ', 0, 0);
        core.dumped = true;
        core.note = handler.contains(u"systemd-coredump")
                        ? QStringLiteral("the core went to systemd-coredump: coredumpctl gdb %1").arg(ids.pid)
                        : QStringLiteral("the core went to %1 (/proc/sys/kernel/core_pattern)").arg(handler);
        return core;
    }
    const QString shownPattern = pattern.isEmpty() ? QStringLiteral("core") : pattern;
    QString name = expandPattern(shownPattern, ids, QFileInfo(executable).fileName());
    if (!name.isEmpty() && !pattern.contains(u"%p") && kernelSetting("/proc/sys/kernel/core_uses_pid") == u"1")
        name += u'.' + QString::number(ids.ownPid);
    const bool relative = !QFileInfo(name).isAbsolute();
    // Where the host was last seen first: a controller that moved it had its core written there.
    QStringList places{folders.started};
    if (relative && !folders.lastSeen.isEmpty() && folders.lastSeen != folders.started)
        places.prepend(folders.lastSeen);
    for (const QString &folder : std::as_const(places)) {
        const QFileInfo file(resolved(name, folder));
        if (name.isEmpty() || !file.exists() || file.lastModified() < since.addSecs(-1))
            continue;
        core.dumped = true;
        core.file = file.absoluteFilePath();
        core.note = QStringLiteral("it dumped a core: %1").arg(core.file);
        if (relative && folder != folders.started)
            core.note += QStringLiteral(" (the controller had moved the host's working folder there from %1)")
                             .arg(folders.started);
        return core;
    }
    // The host's limit is this program's, or its hard limit once the host raised it.
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0 && (limitRaised ? limit.rlim_max : limit.rlim_cur) == 0) {
        core.note = limitRaised ? QStringLiteral("it dumped no core, since the hard core size limit is 0 (ulimit -Hc)")
                                : QStringLiteral("it dumped no core, since the core size limit is 0 (run with "
                                                 "--backtrace, or ulimit -c unlimited before starting)");
        return core;
    }
    if (kernelDumped && relative && !name.isEmpty() && !folders.atCrash) {
        // The kernel wrote it in a folder the bench never saw the host in.
        core.dumped = true;
        const QString where = places.size() > 1
                                  ? QStringLiteral("neither in %1, the folder the host was in when last seen, nor in %2, "
                                                   "the one it started in")
                                        .arg(folders.lastSeen, folders.started)
                                  : QStringLiteral("not in %1, the folder it started in").arg(folders.started);
        core.note = QStringLiteral("it dumped a core, but %1: the kernel writes it (core_pattern \"%2\") in the folder "
                                   "the host is in as it crashes, where the controller had moved it, and the bench "
                                   "cannot know that folder%3")
                        .arg(where, shownPattern,
                             limitRaised ? QString() : QStringLiteral(" (run with --backtrace to have it named)"));
        return core;
    }
    core.note = QStringLiteral("no core of it was found%1")
                    .arg(name.isEmpty() ? QString() : QStringLiteral(" at ") + QFileInfo(resolved(name, places.first())).absoluteFilePath());
    return core;
}

// gdb's frame lines (and, with threads, its thread lines) for arguments; empty, with why set, when
// there are none.
QStringList gdbFrames(const QStringList &arguments, bool threads, QString *why)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty()) {
        *why = QStringLiteral("No backtrace: gdb is not installed (apt install gdb).");
        return {};
    }
    QProcess process;
    process.start(gdb, QStringList{QStringLiteral("-batch"), QStringLiteral("-nx")} + arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        *why = QStringLiteral("No backtrace: gdb took longer than 30 s.");
        return {};
    }
    // gdb shows the innermost frame once as it reads a core, and again as the backtrace's first.
    static const QString lastFrameShown = QStringLiteral("#%1 ").arg(framesShown - 1);
    QStringList frames;
    for (const QString &line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n')) {
        if ((line.startsWith(u'#') || (threads && line.startsWith(u"Thread "))) && (frames.isEmpty() || frames.last() != line))
            frames << line;
        if (line.startsWith(lastFrameShown))
            frames << QStringLiteral("(the frames past the innermost %1 are not shown)").arg(framesShown);
    }
    if (frames.size() > 1 && frames.at(0) == frames.at(1))
        frames.removeFirst();
    return frames;
}

QString backtraceFromCore(const QString &executable, const QString &core)
{
    // The thread that crashed is the one gdb selects in a core.
    QString why;
    const QStringList frames = gdbFrames({QStringLiteral("-ex"), QStringLiteral("bt %1").arg(framesShown), executable, core}, false, &why);
    if (frames.isEmpty())
        return why.isEmpty() ? QStringLiteral("No backtrace: gdb found no frames in %1.").arg(core) : why;
    return QStringLiteral("Backtrace of the crashing thread (gdb %1 %2):\n%3").arg(executable, core, frames.join(u'\n'));
}

// Every thread's frames of the running process pid, gdb attached for a moment; empty, with why set
// to the sentence that says so, when there are none.
QStringList framesOfEveryThread(qint64 pid, QString *why)
{
    const QStringList frames = gdbFrames({QStringLiteral("-p"), QString::number(pid), QStringLiteral("-ex"),
                                          QStringLiteral("thread apply all bt %1").arg(framesShown)},
                                         true, why);
    if (frames.isEmpty() && why->isEmpty())
        *why = QStringLiteral("No backtrace: gdb could not attach to process %1.").arg(pid);
    return frames;
}

QString backtraceOfProcess(qint64 pid)
{
    QString why;
    const QStringList frames = framesOfEveryThread(pid, &why);
    if (frames.isEmpty())
        return why;
    return QStringLiteral("Backtrace of every thread where it waited (gdb -p %1):\n%2").arg(pid).arg(frames.join(u'\n'));
}

QStringList crashingThreadFirst(const QStringList &threadsAndFrames)
{
    // gdb marks the frame where a signal interrupted the thread: the frames above it are the handler's.
    static const QString handlerMark = QStringLiteral("<signal handler called>");
    QStringList crashing, others;
    QStringList thread;
    const auto endThread = [&] {
        const qsizetype mark = thread.indexOf(QRegularExpression(u"^#\\d+\\s+"_qs + QRegularExpression::escape(handlerMark)));
        if (mark > 0 && crashing.isEmpty())
            crashing = thread.mid(0, 1) + thread.mid(mark + 1);
        else
            others += thread;
        thread.clear();
    };
    for (const QString &line : threadsAndFrames) {
        if (line.startsWith(u"Thread ") && !thread.isEmpty())
            endThread();
        thread << line;
    }
    if (!thread.isEmpty())
        endThread();
    if (crashing.isEmpty())
        return {};
    return crashing + (others.isEmpty() ? QStringList() : QStringList{QStringLiteral("Every other thread:")} + others);
}

QString backtraceOfCrash(qint64 pid)
{
    QString why;
    const QStringList frames = framesOfEveryThread(pid, &why);
    if (frames.isEmpty())
        return why;
    const QStringList ordered = crashingThreadFirst(frames);
    if (ordered.isEmpty())
        return QStringLiteral("Backtrace of every thread, taken from the live process as it crashed (gdb -p %1):\n%2")
            .arg(pid).arg(frames.join(u'\n'));
    return QStringLiteral("Backtrace of the crashing thread, taken from the live process as it crashed (gdb -p %1):\n%2")
        .arg(pid).arg(ordered.join(u'\n'));
}

QString crashDetails(qint64 pid, const CoreDump &core, const QString &executable, bool withBacktrace,
                     const QString &liveBacktrace)
{
    QString details = QStringLiteral("The controller host was process %1; %2").arg(pid).arg(core.note);
    if (withBacktrace && !liveBacktrace.isEmpty())
        details += u'\n' + liveBacktrace;
    else if (withBacktrace && !core.file.isEmpty())
        details += u'\n' + backtraceFromCore(executable, core.file);
    else if (withBacktrace && !core.dumped)
        details += QStringLiteral("\nNo backtrace: there is no core to take it from.");
    return details;
}
