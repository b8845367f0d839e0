// SPDX-License-Identifier: MIT
// Running the controller host with a sanitizer's runtime preloaded, so that a plugin built with
// -fsanitize=thread or -fsanitize=address loads and runs in a host built without one, and reading
// the reports that runtime writes, each as it completes.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

enum class Sanitizer { None, Thread, Address };

// "thread" or "address"; nothing for any other name.
std::optional<Sanitizer> sanitizerNamed(const QString &name);
// "ThreadSanitizer", "AddressSanitizer".
QString sanitizerTitle(Sanitizer sanitizer);

// The runtime's file (g++ 12's libtsan.so.2 or libasan.so.8), looked for where the dynamic linker
// looks: LD_LIBRARY_PATH, the folder this program's C++ library came from, then /usr/lib and /lib.
// Empty when it is not installed.
QString sanitizerRuntime(Sanitizer sanitizer);
// What to install when sanitizerRuntime() found nothing: "libtsan2".
QString sanitizerRuntimePackage(Sanitizer sanitizer);

// The settings (NAME=VALUE) that start the host with runtime preloaded and its reports written to
// logPrefix.PID, given the environment the host would otherwise get: a preload or sanitizer options
// already there are kept, the options before ours so that the log's place is always ours.
QStringList sanitizerEnvironment(Sanitizer sanitizer, const QString &runtime, const QString &logPrefix,
                                 const QProcessEnvironment &base);

// The reports a host's runtime writes to its log file.
class SanitizerLog
{
public:
    SanitizerLog() = default;  // watches nothing: every take is empty
    SanitizerLog(Sanitizer sanitizer, QString file) : sanitizer_(sanitizer), file_(std::move(file)) {}

    bool watching() const { return sanitizer_ != Sanitizer::None; }
    // The reports written since the last take, whole: one the runtime is still writing waits for
    // the next take, unless everything (the host has ended: all it wrote is taken). Each take
    // reads only what the file gained since the one before.
    QStringList takeReports(bool everything = false);
    // How much of the file the takes have read, all together.
    qint64 bytesRead() const { return read_; }

private:
    // Where the report whose headline line begins at headline in pending_ ends (the index past
    // its last line), within its first complete bytes; -1 while it is still being written.
    qsizetype reportEnd(qsizetype headline, qsizetype complete) const;

    Sanitizer sanitizer_ = Sanitizer::None;
    QString file_;
    qint64 read_ = 0;     // bytes of the file read so far
    QByteArray pending_;  // what was read and not yet taken: a report still being written, or the start of one
};

// The report's first lines, from its headline ("WARNING: ThreadSanitizer: data race ...") on.
QString reportHeadline(const QString &report, int lines = 6);
