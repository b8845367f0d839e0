// SPDX-License-Identifier: MIT
// Starting the controller host as a child that shares a private channel with the bench and dies
// with it, and saying how it ended.
#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// The descriptors the host finds its end of the channel and its call state (CallState.h) on.
inline constexpr int hostChannelFd = 3;
inline constexpr int hostCallStateFd = 4;

// Where the host's standard output and error go: files (appended) when named, else the program's own.
struct HostOutputFiles
{
    QString output, error;
};

// Makes a socket pair, starts process with arguments and hands it one end as hostChannelFd, and
// callState (when not -1) as hostCallStateFd. The host gets SIGKILL when the bench ends, however it
// ends. Returns the bench's end (close-on-exec, so no other child inherits it), or -1 with error set.
// With dumpCore, the host may dump a core as large as the system allows, whatever the bench's own limit.
int launchHost(QProcess &process, const QString &executable, const QStringList &arguments,
               const HostOutputFiles &files, bool dumpCore, int callState, QString *error);

// How a finished host ended: "exited with status 3", "signal 11 (Segmentation fault)".
QString describeExit(const QProcess &process);

// The host installed beside the program that runs (the bench or a tool in the same folder).
QString defaultHostExecutable();
