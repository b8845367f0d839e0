// SPDX-License-Identifier: MIT
// What a controller's host writes on its standard output and error, kept in files of its own so
// that a report can say which case it came from, and so that a chatty controller never blocks on
// a full pipe while this program waits for a reply. A controller that writes without end costs
// neither memory nor disk without bound: a thread drains the files as they grow, keeps at most
// keptBytes of each stream between two takes (a case's report takes once for each part of the
// run it is in), counts the rest, and gives the disk back.
#pragma once

#include "IsolatedController.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <condition_variable>
#include <mutex>
#include <thread>

class HostOutput
{
public:
    // Of each stream, what one take keeps at most.
    static constexpr qint64 keptBytes = 1 << 20;

    HostOutput();
    ~HostOutput();
    HostOutput(const HostOutput &) = delete;
    HostOutput &operator=(const HostOutput &) = delete;

    // Sends the host's two streams to this object's files.
    void routeInto(IsolationOptions &options) const;

    struct Taken
    {
        QString output, errors;
    };
    // What the host wrote since the last take (past keptBytes, how much more it wrote); passed on
    // to this program's standard error as well, where the controller's messages have always gone.
    Taken take();

private:
    struct Stream
    {
        QTemporaryFile file;
        qint64 readTo = 0;     // what of the file has been drained
        QByteArray kept;       // since the last take
        qint64 leftOut = 0;    // bytes past keptBytes since the last take
    };
    void drainLoop();
    void drain(Stream &stream);
    QString takeFrom(Stream &stream);

    Stream output_, errors_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread drainer_;
};
