// SPDX-License-Identifier: MIT
// The record of every controller call and of each batch of events: kept in a bounded ring for the
// crash message, and written to a file as JSON lines when one is given, each flushed as written.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>

namespace kaleidon {
class ControllerError;
}

struct TracedEvent
{
    QString name;  // "OnSolenoid" or "OnStateChange"
    QVariantList arguments;
};

struct TraceEntry
{
    quint64 sequence = 0;
    std::chrono::microseconds at{0};  // monotonic, since the trace began
    QString thread;                   // "main", or the raising thread's id
    // A call: its operation, arguments and outcome.
    QString operation;
    QVariantList arguments;
    QVariant result;
    std::optional<qint32> failureCode;
    QString failureDescription;
    std::chrono::microseconds duration{0};
    // A batch of events: how many, the first and the last (operation is empty).
    qint64 eventCount = 0;
    TracedEvent firstEvent;
    TracedEvent lastEvent;

    bool isCall() const { return !operation.isEmpty(); }
    // One line for people: "StartEmulation(0, 99) failed: ...", "12 events, OnSolenoid(1, 1) ... OnSolenoid(3, 0)".
    QString readable() const;
    // One JSON object, without a line end.
    QByteArray json() const;
};

class CallTrace
{
public:
    static constexpr std::size_t ringSize = 64;

    CallTrace();
    ~CallTrace();
    CallTrace(const CallTrace &) = delete;
    CallTrace &operator=(const CallTrace &) = delete;

    // Also writes every entry to path ("-": standard error). False, with error set, when it cannot.
    bool writeTo(const QString &path, QString *error);

    // The clock the entries are stamped with.
    std::chrono::microseconds now() const;
    // Any thread.
    void add(TraceEntry entry);
    // The newest entries, oldest first, at most count of them.
    QList<TraceEntry> last(int count) const;

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    quint64 nextSequence_ = 1;       // guarded by mutex_
    std::deque<TraceEntry> ring_;    // guarded by mutex_
    std::FILE *file_ = nullptr;      // guarded by mutex_
    bool ownsFile_ = false;
};

// The thread that runs this, as the trace names it.
QString traceThreadName();
