// SPDX-License-Identifier: MIT
// The most memory a process holds from a moment on: the kernel is told to forget the peak so
// far (clear_refs 5), and the peak is read from /proc/<pid>/status (VmHWM) afterwards.
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <malloc.h>

// A field of /proc/<pid>/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline qint64 statusBytes(const QString &pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field)));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong() * 1024;
}

class PeakFromNow
{
public:
    // pid: a process id, or "self".
    explicit PeakFromNow(QString pid) : pid_(std::move(pid))
    {
        // Memory freed by earlier work goes back to the system first, or the work measured next
        // would grow into it unseen.
        if (pid_ == QLatin1String("self"))
            malloc_trim(0);
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid_));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        resident_ = statusBytes(pid_, "VmRSS");
    }
    // How far past its resident memory of then the process has been since.
    qint64 growth() const { return statusBytes(pid_, "VmHWM") - resident_; }

private:
    QString pid_;
    qint64 resident_ = 0;
};
