// SPDX-License-Identifier: MIT
#include "SanitizerRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <exception>

namespace {

const QString threadReport = QStringLiteral("WARNING: ThreadSanitizer");
const QString addressReport = QStringLiteral("ERROR: AddressSanitizer");
const QString leakReport = QStringLiteral("ERROR: LeakSanitizer");

bool holdsReport(const QString &text)
{
    return text.contains(threadReport) || text.contains(addressReport) || text.contains(leakReport);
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

// Where one report ends in text, from `from` on: the end of the line after its summary (a thread
// report's closing rule), or of the line that says the process aborts (an address report's).
// -1 while that line has not been written whole.
qsizetype reportEnd(Sanitizer sanitizer, const QString &text, qsizetype from)
{
    if (sanitizer == Sanitizer::Address) {
        const qsizetype aborting = text.indexOf(QStringLiteral("==ABORTING"), from);
        return aborting < 0 ? -1 : text.indexOf(u'\n', aborting);
    }
    const qsizetype summary = text.indexOf(QStringLiteral("SUMMARY: "), from);
    if (summary < 0)
        return -1;
    const qsizetype summaryEnd = text.indexOf(u'\n', summary);
    return summaryEnd < 0 ? -1 : text.indexOf(u'\n', summaryEnd + 1);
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

QStringList SanitizerLog::takeReports(bool everything)
{
    if (!watching())
        return {};
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= taken_ || !file.seek(taken_))
        return {};
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromLocal8Bit(bytes);
    QStringList reports;
    qsizetype from = 0;
    for (qsizetype end; (end = reportEnd(sanitizer_, text, from)) >= 0; from = end + 1) {
        const QString chunk = text.mid(from, end + 1 - from);
        if (holdsReport(chunk))
            reports << chunk;
    }
    if (everything && from < text.size() && holdsReport(text.mid(from)))
        reports << text.mid(from);
    // What was taken is counted in bytes of the file, so that a character split between two
    // writes is read whole the next time.
    taken_ += everything ? bytes.size() : text.left(from).toLocal8Bit().size();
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
