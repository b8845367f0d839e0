// SPDX-License-Identifier: MIT
#include "ChildProcesses.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcesses {

namespace {

// The children of process pid, of any of its threads.
QList<pid_t> childrenOf(const QString &pid)
{
    QList<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : file.readAll().split(' ')) {
            if (const pid_t id = child.trimmed().toInt(); id > 0)
                children << id;
        }
    }
    return children;
}

QString commandLineOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(process %1)").arg(pid);
    QByteArray line = file.readAll();
    if (line.endsWith('\0'))
        line.chop(1);
    return line.isEmpty() ? QStringLiteral("(process %1)").arg(pid) : QString::fromLocal8Bit(line.replace('\0', ' '));
}

// The ids a process has in each PID namespace it is in, outermost first (/proc's "NSpid:" line).
QList<pid_t> namespaceIds(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith("NSpid:"))
            continue;
        QList<pid_t> ids;
        for (const QByteArray &id : line.mid(6).simplified().split(' '))
            ids << pid_t(id.toInt());
        return ids;
    }
    return {};
}

// A child's id as this process names it to the kernel (kill, waitpid), from the id /proc gives,
// which is that of /proc's namespace: they differ when this host runs in a namespace of its own.
pid_t ownId(pid_t child)
{
    static const qsizetype depth = namespaceIds(QStringLiteral("self")).size();
    const QList<pid_t> ids = namespaceIds(QString::number(child));
    return depth > 0 && ids.size() >= depth ? ids.at(depth - 1) : child;
}

void collect(const QString &pid, QStringList &lines)
{
    for (const pid_t child : childrenOf(pid)) {
        lines << commandLineOf(child);
        collect(QString::number(child), lines);
    }
}

}  // namespace

void adoptOrphans()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

QStringList commandLines()
{
    QStringList lines;
    collect(QStringLiteral("self"), lines);
    return lines;
}

void endAll()
{
    // Each round ends this process's children; their own children are then handed to it.
    for (int round = 0; round < 64; ++round) {
        const QList<pid_t> children = childrenOf(QStringLiteral("self"));
        if (children.isEmpty())
            return;
        QList<pid_t> own;
        for (const pid_t child : children)
            own << ownId(child);
        for (const pid_t child : own)
            ::kill(child, SIGKILL);
        for (const pid_t child : own)
            ::waitpid(child, nullptr, 0);
    }
}

}  // namespace ChildProcesses
