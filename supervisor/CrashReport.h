// SPDX-License-Identifier: MIT
// What a debugger needs after the controller host crashed: the host's process id, whether a core
// was dumped and where, and, when asked and gdb is installed, the crashing thread's backtrace.
#pragma once

#include <QDateTime>
#include <QString>

struct CoreDump
{
    bool dumped = false;
    QString file;  // the core file, when it is one this program can read
    QString note;  // a sentence: where it went, or why there is none and how to have one
};

// Whether signal makes a process dump a core (SIGSEGV, SIGABRT, ...).
bool dumpsCore(int signal);

// A process's id as this program sees it, and as the process saw itself: they differ for a
// process in a PID namespace of its own. core_pattern's %p and core_uses_pid name the own one,
// %P and a core handler's list (coredumpctl) the other.
struct ProcessIds
{
    qint64 pid = 0;
    qint64 ownPid = 0;
};

// The host's working folder as the bench saw it. A relative core_pattern (Debian's "core") names
// a file in the folder the process is in as it crashes, which a controller may have changed.
struct HostFolders
{
    QString started;   // where it started
    QString lastSeen;  // where it was when last looked at; empty when nobody looked
    bool atCrash = false;  // lastSeen was read as it crashed, while it waited in its signal handler
};

// Whether a crash of a process with this program's core size limit (or, limitRaised, its hard
// limit: IsolationOptions::backtrace) may write a core into its working folder: a core is allowed
// and core_pattern names a relative file.
bool coreGoesToWorkingFolder(bool limitRaised);
// The working folder of the running process pid; empty once it has ended.
QString workingFolderOf(qint64 pid);

// Looks for the core that process ids of executable, ended by signal at or after since, left
// where the kernel's core_pattern puts it; a relative one in folders. kernelDumped: the kernel
// said it dumped one (the wait status's flag). limitRaised: the process raised its core size
// limit to the hard limit (IsolationOptions::backtrace).
CoreDump findCore(ProcessIds ids, int signal, bool kernelDumped, const QString &executable, const HostFolders &folders,
                  const QDateTime &since, bool limitRaised = false);

// The backtrace of the thread that crashed, from the core of executable: gdb's frame lines, or a
// sentence saying why there is none (no gdb, gdb failed). Takes a few seconds.
QString backtraceFromCore(const QString &executable, const QString &core);

// Every thread's backtrace of the running process pid, which gdb attaches to for a moment: its
// thread and frame lines, or a sentence saying why there is none. Takes a few seconds.
QString backtraceOfProcess(qint64 pid);

// The same for a process that is crashing and waits in its signal handler (host/FatalSignals.h):
// the crashing thread first, from the frame that got the signal on, then every other thread.
QString backtraceOfCrash(qint64 pid);

// gdb's thread and frame lines of a crashing process, put in that order: the thread whose frames
// hold the signal handler's, less the frames of the handler, then the others; empty without such a thread.
QStringList crashingThreadFirst(const QStringList &threadsAndFrames);

// The lines a crash report adds after "signal 11 (Segmentation fault)": the host's id, its core,
// and (withBacktrace) the backtrace taken from the live process as it crashed (liveBacktrace,
// backtraceOfCrash()'s), or else the crashing thread's from its core, read with executable, the
// program file the process ran.
QString crashDetails(qint64 pid, const CoreDump &core, const QString &executable, bool withBacktrace,
                     const QString &liveBacktrace = {});
