// SPDX-License-Identifier: MIT
// The processes this test started (the controller hosts among them), to check that none is left.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

inline QStringList childProcesses()
{
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            children << QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return children;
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
