// SPDX-License-Identifier: MIT
#include "SanitizerRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dlfcn.h>
#include <exception>

namespace {

const QString threadReport = QStringLiteral("WARNING: ThreadSanitizer");
const QString addressReport = QStringLiteral("ERROR: AddressSanitizer");
const QString leakReport = QStringLiteral("ERROR: LeakSanitizer");

// Where the line that names a report of the runtime's begins in log, from `from` on; -1 for none.
qsizetype headlineAt(const QByteArray &log, qsizetype from)
{
    qsizetype first = -1;
    for (const char *marker : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
        const qsizetype at = log.indexOf(marker, from);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    return first < 0 ? -1 : log.lastIndexOf('\n', first) + 1;
}

// Whether the line of log that begins at `at` is a rule of '=' (the runtimes draw one above a report).
bool isRule(const QByteArray &log, qsizetype at)
{
    qsizetype end = log.indexOf('\n', at);
    if (end < 0)
        end = log.size();
    return end - at >= 8 && std::all_of(log.cbegin() + at, log.cbegin() + end, [](char c) { return c == '='; });
}

// Where the report whose headline line begins at `headline` begins: at the rule above it, if any.
qsizetype reportBegins(const QByteArray &log, qsizetype headline, qsizetype from)
{
    if (headline <= from)
        return headline;
    const qsizetype above = headline >= 2 ? log.lastIndexOf('\n', headline - 2) + 1 : 0;
    return above >= from && isRule(log, above) ? above : headline;
}

// The folder the C++ library this program runs with came from: the compiler's other runtimes,
// the sanitizers' among them, are installed beside it.
QString cppLibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&std::terminate), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

}  // namespace

std::optional<Sanitizer> sanitizerNamed(const QString &name)
{
    if (name == u"thread")
        return Sanitizer::Thread;
    if (name == u"address")
        return Sanitizer::Address;
    return std::nullopt;
}

QString sanitizerTitle(Sanitizer sanitizer)
{
    switch (sanitizer) {
    case Sanitizer::Thread:
        return QStringLiteral("ThreadSanitizer");
    case Sanitizer::Address:
        return QStringLiteral("AddressSanitizer");
    case Sanitizer::None:
        break;
    }
    return {};
}

QString sanitizerRuntimePackage(Sanitizer sanitizer)
{
    return sanitizer == Sanitizer::Thread ? QStringLiteral("libtsan2") : QStringLiteral("libasan8");
}

QString sanitizerRuntime(Sanitizer sanitizer)
{
    if (sanitizer == Sanitizer::None)
        return {};
    const QString name = sanitizer == Sanitizer::Thread ? QStringLiteral("libtsan.so.2") : QStringLiteral("libasan.so.8");
    QStringList folders = qEnvironmentVariable("LD_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts);
    folders << cppLibraryFolder() << QStringLiteral("/usr/lib64") << QStringLiteral("/usr/lib") << QStringLiteral("/lib");
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo file(QDir(folder).filePath(name));
        if (!folder.isEmpty() && file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

QStringList sanitizerEnvironment(Sanitizer sanitizer, const QString &runtime, const QString &logPrefix,
                                 const QProcessEnvironment &base)
{
    const QString preload = base.value(QStringLiteral("LD_PRELOAD"));
    QStringList settings{QStringLiteral("LD_PRELOAD=") + runtime + (preload.isEmpty() ? QString() : u':' + preload)};
    if (sanitizer == Sanitizer::Thread) {
        // Only the plugin is built with the sanitizer: the host's and its libraries' own code, whose
        // locks the runtime cannot see, would make it report races that are none. A race is told
        // as it is found, and the host exits as it would have: the report has been told already,
        // so an exit status of its own would only tell it again as an unclean exit.
        const QString given = base.value(QStringLiteral("TSAN_OPTIONS"));
        settings << QStringLiteral("TSAN_OPTIONS=ignore_noninstrumented_modules=1 exitcode=0 %1 log_path=%2")
                        .arg(given, logPrefix);
    } else {
        // Leaks are not looked for: the host's own libraries, built without the sanitizer, leave
        // what the runtime would call leaks at every exit.
        const QString given = base.value(QStringLiteral("ASAN_OPTIONS"));
        settings << QStringLiteral("ASAN_OPTIONS=detect_leaks=0:%1:log_path=%2").arg(given, logPrefix);
    }
    return settings;
}

qsizetype SanitizerLog::reportEnd(qsizetype headline, qsizetype complete) const
{
    // The end of the line after a thread report's summary (its closing rule), or of the line that
    // says the process aborts (an address report's). An address report that goes on (a plugin
    // built to recover) ends where the next report begins.
    qsizetype end = -1;
    if (sanitizer_ == Sanitizer::Address) {
        const qsizetype aborting = pending_.indexOf("==ABORTING", headline);
        end = aborting < 0 ? -1 : pending_.indexOf('\n', aborting) + 1;
        const qsizetype headlineEnd = pending_.indexOf('\n', headline);
        const qsizetype next = headlineEnd < 0 ? -1 : headlineAt(pending_, headlineEnd + 1);
        if (next >= 0 && next < complete && (end <= 0 || next < end))
            end = reportBegins(pending_, next, headlineEnd + 1);
    } else {
        const qsizetype summary = pending_.indexOf("SUMMARY: ", headline);
        const qsizetype summaryEnd = summary < 0 ? -1 : pending_.indexOf('\n', summary);
        end = summaryEnd < 0 ? -1 : pending_.indexOf('\n', summaryEnd + 1) + 1;
    }
    return end > 0 && end <= complete ? end : -1;
}

QStringList SanitizerLog::takeReports(bool everything)
{
    if (!watching())
        return {};
    QFile file(file_);
    if (file.open(QIODevice::ReadOnly) && file.size() > read_ && file.seek(read_)) {
        const QByteArray added = file.readAll();
        read_ += added.size();
        pending_ += added;
    }
    // Whole lines only, so that a character split between two writes is read whole: the rest
    // waits for the next take, unless the host has ended.
    const qsizetype complete = everything ? pending_.size() : pending_.lastIndexOf('\n') + 1;
    QStringList reports;
    qsizetype from = 0;
    while (from < complete) {
        const qsizetype headline = headlineAt(pending_, from);
        if (headline < 0 || headline >= complete) {
            // No report begins in what is whole: it is passed, but for a rule that may top one
            // still to come.
            const qsizetype lastLine = complete >= 2 ? pending_.lastIndexOf('\n', complete - 2) + 1 : 0;
            from = !everything && lastLine >= from && isRule(pending_, lastLine) ? lastLine : complete;
            break;
        }
        const qsizetype begins = reportBegins(pending_, headline, from);
        qsizetype end = reportEnd(headline, complete);
        if (end < 0 && !everything) {
            from = begins;
            break;
        }
        if (end < 0)
            end = complete;
        reports << QString::fromLocal8Bit(pending_.mid(begins, end - begins));
        from = end;
    }
    pending_.remove(0, from);
    return reports;
}

QString reportHeadline(const QString &report, int lines)
{
    QStringList kept;
    bool begun = false;
    for (QString line : report.split(u'\n')) {
        if (!begun) {
            const qsizetype marker = std::max({line.indexOf(threadReport), line.indexOf(addressReport),
                                               line.indexOf(leakReport)});
            if (marker < 0)
                continue;
            begun = true;
            line = line.mid(marker);  // without the runtime's "==PID==" prefix
        }
        if (line.trimmed().isEmpty())
            continue;
        kept << line;
        if (kept.size() == lines)
            break;
    }
    return kept.join(u'\n');
}
