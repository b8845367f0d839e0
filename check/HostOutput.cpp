// SPDX-License-Identifier: MIT
#include "HostOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often the files are drained: at a gigabyte a second, a tenth of a second of output on disk.
constexpr std::chrono::milliseconds drainInterval(100);

}  // namespace

HostOutput::HostOutput()
{
    output_.file.open();
    errors_.file.open();
    drainer_ = std::thread([this] { drainLoop(); });
}

HostOutput::~HostOutput()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    drainer_.join();
}

void HostOutput::routeInto(IsolationOptions &options) const
{
    if (output_.file.isOpen() && errors_.file.isOpen()) {
        options.outputFile = output_.file.fileName();
        options.errorFile = errors_.file.fileName();
    }
}

void HostOutput::drainLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        drain(output_);
        drain(errors_);
        wake_.wait_for(lock, drainInterval, [this] { return stopping_; });
    }
}

// Under the lock. Reads what is new up to the kept bound and only counts the rest; the drained
// range's blocks go back to the file system (the host appends, so the file only grows at its end).
void HostOutput::drain(Stream &stream)
{
    if (!stream.file.isOpen())
        return;
    const int descriptor = stream.file.handle();
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_size <= stream.readTo)
        return;
    const qint64 end = status.st_size;
    const qsizetype had = stream.kept.size();
    const qint64 wanted = std::min(end - stream.readTo, keptBytes - qint64(had));
    if (wanted > 0) {
        stream.kept.resize(had + wanted);
        const ssize_t got = ::pread(descriptor, stream.kept.data() + had, size_t(wanted), stream.readTo);
        stream.kept.resize(had + std::max<ssize_t>(got, 0));
    }
    // What was not kept (past the bound, or a short read) is counted, never read again.
    stream.leftOut += (end - stream.readTo) - (stream.kept.size() - had);
    ::fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, stream.readTo, end - stream.readTo);
    stream.readTo = end;
}

HostOutput::Taken HostOutput::take()
{
    const std::lock_guard lock(mutex_);
    drain(output_);
    drain(errors_);
    return Taken{takeFrom(output_), takeFrom(errors_)};
}

QString HostOutput::takeFrom(Stream &stream)
{
    QByteArray bytes = std::exchange(stream.kept, QByteArray());
    if (const qint64 leftOut = std::exchange(stream.leftOut, 0); leftOut > 0) {
        if (!bytes.endsWith('\n'))
            bytes += '\n';
        bytes += QStringLiteral("(kaleidon-check left out %1 more bytes of this output: it keeps %2 at a time)\n")
                     .arg(leftOut)
                     .arg(keptBytes)
                     .toUtf8();
    }
    if (!bytes.isEmpty()) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    return QString::fromLocal8Bit(bytes);
}
