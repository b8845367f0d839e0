// SPDX-License-Identifier: MIT
// How the bench runs a controller in the controller host, and what it learns of the host's end.
#pragma once

#include "SanitizerRun.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

// How the controller host ended, as far as this process can tell.
struct HostEnd
{
    qint64 pid = 0;
    QString how;                    // as HostShutdown::how says it
    std::optional<int> exitStatus;  // when it exited
    std::optional<int> signal;      // when a signal ended it
    bool coreDumped = false;
    QString coreFile;               // when the core is a file here
    QString crashDetails;           // as ControllerProxy::crashDetails() says it
};

class ControllerProxy;

struct IsolationOptions
{
    QString programId = QStringLiteral("Kaleidon.Controller"); // found the way the bench finds it
    QString pluginFile;                // when not empty: the host loads exactly this plugin file (serving programId)
    std::chrono::milliseconds callTimeout{0}; // 0: no limit (the bench's window asks its user); otherwise a call that
                                              // has not returned by then ends the host and fails as a hang
    QString hostExecutable;            // empty: the installed/build-tree host beside the program
    // A host that crashes dumps a core, and its report has the crashing thread's backtrace (with gdb).
    bool backtrace = false;
    // The host runs with this sanitizer's runtime, for a plugin built with it: a report fails the
    // call it came in (ControllerFailure::SanitizerReport), and is written whole to the host's
    // standard error (errorFile, or this program's).
    Sanitizer sanitizer = Sanitizer::None;
    // The host stops before it loads the plugin until a debugger attaches to it or proceed() is
    // called. No call has a time limit then (a debugger may hold any), nor the creation a notice.
    bool waitForDebugger = false;
    // Told, once the proxy has the host, when it waits for a debugger: its hostPid() is the process
    // to attach to, and its proceed() lets it go on without one.
    std::function<void(ControllerProxy &proxy)> waitingForDebugger;
    // Told, on the proxy's thread, when the host has started, and once when it has ended.
    std::function<void(qint64 pid)> hostStarted;
    std::function<void(const HostEnd &end)> hostEnded;
    // Told when the host says the controller's destructor has returned, and how long it ran.
    std::function<void(std::chrono::microseconds took)> controllerDestroyed;
    QStringList environment;           // NAME=VALUE settings added to the host's environment (the controller's setup)
    QString outputFile, errorFile;     // when not empty: the host's standard output and error go to these files
                                       // (appended); otherwise to the program's own
    QStringList searchPaths;           // the folders the host searches for programId, in order (the bench's own)
    std::chrono::milliseconds frameInterval{17}; // the window's frame: the host sends events a batch per frame
    std::size_t hostEventBound = std::size_t(1) << 18; // events the host buffers at most; then the
                                                        // controller's thread raising them waits
};

