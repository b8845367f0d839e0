// SPDX-License-Identifier: MIT
// The processes this test started (the controller hosts among them), to check that none is left.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <algorithm>

// The children of process pid (of any of its threads), keepers of contained hosts among them.
inline QStringList childProcesses(const QString &pid = QStringLiteral("self"))
{
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            children << QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return children;
}

// Whether process pid is the keeper of a contained host.
inline bool isKeeper(const QString &pid)
{
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    return name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "kaleidon-keeper";
}

// Every process below process pid: its children, theirs, and so on.
inline QStringList descendantProcesses(const QString &pid)
{
    QStringList below;
    for (const QString &child : childProcesses(pid))
        below << child << descendantProcesses(child);
    return below;
}

// The controller hosts process pid started: its children, a contained host's keeper replaced by
// the host it keeps.
inline QStringList hostProcesses(const QString &pid = QStringLiteral("self"))
{
    QStringList hosts;
    for (const QString &child : childProcesses(pid))
        hosts << (isKeeper(child) ? childProcesses(child) : QStringList{child});
    return hosts;
}

// Whether this test's hosts run contained, each below a keeper: false where the kernel refuses
// their namespaces.
inline bool hostsAreContained()
{
    const QStringList children = childProcesses();
    return !children.isEmpty() && std::all_of(children.cbegin(), children.cend(), isKeeper);
}

// The process the faulty plugin started and noted in its recording file ("forked(PID)"); 0
// until it has.
inline pid_t notedProcess(const QString &recording)
{
    QFile file(recording);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString noted = QString::fromUtf8(file.readAll()).split(u'\n').filter(u"forked("_qs).value(0);
    return pid_t(noted.section(u'(', 1).section(u')', 0, 0).toInt());
}

// How a host that wrote through a null pointer is reported. A sanitizer catches the bad write
// itself, reports it and exits with a status of its own.
#if defined(KALEIDON_SANITIZED_EXIT)
inline const QString segfaultCause = QStringLiteral("exited with status %1").arg(KALEIDON_SANITIZED_EXIT);
#else
inline const QString segfaultCause = QStringLiteral("signal 11 (Segmentation fault)");
#endif

// Whether every child has gone within a short while (a host is reaped as it ends).
inline bool noChildLeft()
{
    return QTest::qWaitFor([] { return childProcesses().isEmpty(); }, 5000);
}
