// SPDX-License-Identifier: MIT
// The record of every controller call, event and lifecycle step: kept in a bounded ring for the
// crash message, and written to a file in the trace format when one is given, each line flushed
// as written.
#pragma once

#include "TraceFormat.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

class CallTrace
{
public:
    static constexpr std::size_t ringSize = 64;

    CallTrace();
    ~CallTrace();
    CallTrace(const CallTrace &) = delete;
    CallTrace &operator=(const CallTrace &) = delete;

    // Also writes every record to path ("-": standard error). False, with error set, when it cannot.
    // The file is this process's alone: no process it starts (the controller host, or one the
    // controller starts) inherits it.
    bool writeTo(const QString &path, QString *error);
    bool writing() const;
    // Whether every event gets a line of its own, rather than one per batch.
    void setEveryEvent(bool everyEvent) { everyEvent_ = everyEvent; }
    bool everyEvent() const { return everyEvent_; }

    // The clock the records are stamped with.
    std::chrono::microseconds now() const;
    // Any thread. Numbers the record and returns its sequence number. An Outcome also completes
    // its call in the ring, so that the crash message shows how each call ended.
    quint64 add(TraceRecord record);
    // The newest calls and events, oldest first, at most count of them; a call that has not
    // returned shows no outcome.
    QList<TraceRecord> last(int count) const;

private:
    void complete(const TraceRecord &outcome);

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool everyEvent_ = false;
    mutable std::mutex mutex_;
    quint64 nextSequence_ = 1;       // guarded by mutex_
    std::deque<TraceRecord> ring_;   // guarded by mutex_
    std::FILE *file_ = nullptr;      // guarded by mutex_
    bool ownsFile_ = false;
};

// The thread that runs this, as the trace names it.
QString traceThreadName();
