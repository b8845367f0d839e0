// SPDX-License-Identifier: MIT
#include "CallTrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Numbers trace records, writes them as lines to a file or stderr, and keeps the latest calls and
// events in a bounded ring. Each record passes through add(), which does all three under one lock,
// so numbers and lines share the same order. An outcome is not kept in the ring by itself: it is
// merged into the call it belongs to. Without an output file, the ring still fills.
CallTrace::CallTrace() = default;

CallTrace::~CallTrace()
{
    // stderr belongs to the process, so only a file opened by writeTo() is closed.
    if (file_ && ownsFile_)
        std::fclose(file_);
}

bool CallTrace::writeTo(const QString &path, QString *error)
{
    const std::lock_guard lock(mutex_);
    if (path == QLatin1String("-")) {
        file_ = stderr;
        ownsFile_ = false;
        return true;
    }
    // "e": opened close-on-exec.
    file_ = std::fopen(QFile::encodeName(path).constData(), "we");
    ownsFile_ = file_ != nullptr;
    if (!file_)
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return file_ != nullptr;
}

bool CallTrace::writing() const
{
    const std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

std::chrono::microseconds CallTrace::now() const
{
    // The steady clock keeps times from jumping when the system time is changed.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
}

quint64 CallTrace::add(TraceRecord record)
{
    const std::lock_guard lock(mutex_);
    // The header is the line before the first: the lines after it are numbered from 1.
    if (record.kind != TraceKind::Header)
        record.sequence = nextSequence_++;
    if (file_) {
        // Flushed line by line: a controller that takes the bench down with it loses none.
        const QByteArray line = traceLine(record) + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), file_);
        std::fflush(file_);
    }
    switch (record.kind) {
    case TraceKind::Outcome:
        complete(record);
        break;
    case TraceKind::Call:
    case TraceKind::Events:
    case TraceKind::Event:
        ring_.push_back(std::move(record));
        if (ring_.size() > ringSize)
            ring_.pop_front();
        break;
    default:
        // Other kinds go to the output only.
        break;
    }
    return record.sequence;
}

// Runs under the lock that add() holds. The search starts at the newest record, where a call that
// has just returned is likely to be. If the ring has already dropped the call, nothing is changed.
void CallTrace::complete(const TraceRecord &outcome)
{
    const auto call = std::find_if(ring_.rbegin(), ring_.rend(), [&](const TraceRecord &record) {
        return record.isCall() && record.sequence == outcome.call;
    });
    if (call == ring_.rend())
        return;
    call->returned = outcome.returned;
    call->result = outcome.result;
    call->failure = outcome.failure;
    call->duration = outcome.duration;
}

QList<TraceRecord> CallTrace::last(int count) const
{
    const std::lock_guard lock(mutex_);
    QList<TraceRecord> records;
    // Comparing before subtracting keeps the unsigned difference from wrapping. With 10 records, a
    // count of 3 starts at index 7, and a count of 20 starts at 0.
    const std::size_t from = ring_.size() > std::size_t(count) ? ring_.size() - std::size_t(count) : 0;
    for (std::size_t i = from; i < ring_.size(); ++i)
        records << ring_[i];
    return records;
}

QString traceThreadName()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return QStringLiteral("main");
    return QString::number(quintptr(QThread::currentThreadId()), 16);
}
