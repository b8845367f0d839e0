// SPDX-License-Identifier: MIT
// Starting the controller host as a child that shares a private channel with the bench and dies
// with it, and saying how it ended. Needs no Qt application beyond a QCoreApplication: a program
// can start its host before it builds its window's application.
#pragma once

#include "CallState.h"
#include "ChildProcess.h"
#include "ControllerFailure.h"
#include "IsolationOptions.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QTemporaryDir;

// The descriptors the host finds its end of the channel, its call state (CallState.h) and, with
// IsolationOptions::backtrace, the socket it tells of a fatal signal on (host/FatalSignals.h).
inline constexpr int hostChannelFd = 3;
inline constexpr int hostCallStateFd = 4;
inline constexpr int hostCrashReportFd = 5;

// The host's command line, environment and output, made from options in this one place.
struct HostCommand
{
    QString executable;
    QStringList arguments;
    QStringList environment;       // the host's whole environment, NAME=VALUE
    QString outputFile, errorFile; // appended to when named, else the program's own output and error
    bool dumpCore = false;         // it may dump a core as large as the system allows
};
// withCallState: the host is handed a call state at hostCallStateFd; with options.backtrace, a
// crash report socket at hostCrashReportFd. sanitizerLog: where the
// sanitizer's runtime (options.sanitizer, found at sanitizerRuntime) writes its reports, less ".PID".
HostCommand hostCommand(const IsolationOptions &options, bool withCallState, const QString &sanitizerRuntime = {},
                        const QString &sanitizerLog = {});

// A host that has been started, its channel not yet read by anyone.
struct LaunchedHost
{
    ChildProcess process;
    int channel = -1;      // the bench's end of the channel (close-on-exec: no other child inherits it)
    CallState callState;   // the bench's side of the host's notes of its calls
    int crashReport = -1;  // with options.backtrace: the bench's end of the host's crash report socket
    QString executable;    // the host's program
    QString image;         // the program file its process runs: executable, or this program's own
                           // when it was forked without exec (what a debugger reads its code from)
    QDateTime launchedAt;
    QString startFolder;   // the working folder it started in, this program's then
    std::chrono::milliseconds frameInterval{0};  // the frame the host was told to pace its events by
    std::unique_ptr<QTemporaryDir> sanitizerFolder;  // with options.sanitizer: holds the runtime's reports
    QString sanitizerLogPrefix;  // with options.sanitizer: the report's file, less ".PID"
    QString sanitizerLog;  // once its start is confirmed: the file the host's sanitizer writes its reports to

    LaunchedHost();
    LaunchedHost(LaunchedHost &&other) noexcept;
    LaunchedHost &operator=(LaunchedHost &&) = delete;
    ~LaunchedHost();
};

// The host's main, when this program links the host's code (HostMain.h).
using HostEntry = int (*)(int argc, char *argv[]);

// Makes a socket pair and call state and starts the host for options with its ends. The host gets
// SIGKILL when the bench ends, however it ends, and leads a process group of its own; it runs
// contained (ChildSpawn::contained), so that whatever the controller starts ends with it. Returns
// without waiting for its exec, which confirmStart() confirms. Throws hostStartFailure() when no
// host process could be made, or options.sanitizer's runtime is not installed.
//
// With entry, from a program that is still one thread and has no Qt application (it needs no
// application at all when options name the host's executable and search paths): the host's
// process runs entry on the code and libraries this program has loaded, in place of exec'ing
// the host's program, which saves loading them again. Not when the host needs what only exec
// gives: a sanitizer's runtime, or a setting of its own for the dynamic loader or the C library's
// start (startsAsThisProgram()).
std::unique_ptr<LaunchedHost> launchHost(const IsolationOptions &options, HostEntry entry = nullptr);
// Waits until the launched host has exec'd; throws hostStartFailure() when its exec failed.
void confirmStart(LaunchedHost &host);
// "The controller host FILE could not be started: why", as a HostFailed failure.
ControllerFailure::Error hostStartFailure(const QString &executable, const QString &why);

// How a finished host ended: "exited with status 3", "signal 11 (Segmentation fault)".
QString describeExit(const ChildExit &exit);

// The host installed beside the program that runs (the bench or a tool in the same folder).
QString defaultHostExecutable();
