// SPDX-License-Identifier: MIT
#include "ScriptCheck.h"

#include "HostPluginChoice.h"
#include "ScriptReport.h"
#include "ScriptRun.h"
#include "ScriptVerdicts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// An empty result can also mean an empty file, so callers look at error, which is set only when
// the file cannot be opened.
QByteArray readAll(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    return file.readAll();
}

bool writeAll(const QString &path, const QByteArray &contents, QString &error)
{
    QFile file(path);
    // A write that stores fewer bytes than given counts as failed, just as a failed open does.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size())
        return true;
    error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

// Writes the golden file from the run when asked to; what it did, for the report.
QString writeGoldenIfAsked(const ScriptCheckOptions &options, ScriptReport &report, const ScriptRecord &record,
                           const std::optional<script::Golden> &old)
{
    // With rebaselineMissing alone, an existing golden file is left as it is.
    const bool write = options.rebaseline || (options.rebaselineMissing && !QFileInfo::exists(report.goldenFile));
    if (!write)
        return {};
    QString error;
    if (!writeAll(report.goldenFile, script::toJsonLines(rebaseline(record, old ? &*old : nullptr)), error)) {
        // An error set here makes the report unusable even though its steps were run and judged,
        // so the exit status becomes 2.
        report.error = error;
        return {};
    }
    return QStringLiteral("wrote %1 from this run").arg(report.goldenFile);
}

ScriptReport checkScript(const ScriptCheckOptions &options, const QString &scriptFile)
{
    ScriptReport report;
    report.scriptFile = scriptFile;
    report.goldenFile = options.golden.isEmpty() ? script::goldenBeside(scriptFile) : options.golden;
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QByteArray text = readAll(scriptFile, error);
    // When reading failed, the empty result has no script, so one test below covers both failures
    // and the read error is the one told.
    const script::ParseResult parsed = error.isEmpty() ? script::parse(text) : script::ParseResult{};
    if (!parsed.script) {
        report.error = error.isEmpty() ? QStringLiteral("%1: %2").arg(scriptFile, parsed.error) : error;
        return report;
    }
    std::optional<script::Golden> golden;
    // A missing golden file is no error: the steps are then recorded without a verdict. One that
    // exists must parse, even when it is about to be rewritten.
    if (QFileInfo::exists(report.goldenFile)) {
        const script::GoldenParse read = script::parseGolden(readAll(report.goldenFile, error));
        if (!read.golden) {
            report.error = error.isEmpty() ? QStringLiteral("%1: %2").arg(report.goldenFile, read.error) : error;
            return report;
        }
        golden = read.golden;
    }
    IsolationOptions host;
    host.programId = options.programId.isEmpty() ? parsed.script->header.programId : options.programId;
    // The path is made absolute against this process's current directory. An empty one stays
    // empty, because the test below takes that to mean that no file was named.
    host.pluginFile = options.pluginFile.isEmpty() ? QString() : QFileInfo(options.pluginFile).absoluteFilePath();
    host.environment = options.environment;
    host.backtrace = options.backtrace;
    host.sanitizer = options.sanitizer;
    report.programId = host.programId;
    if (host.pluginFile.isEmpty()) {
        report.error = uncheckedBecauseUnloadable(hostPluginChoice(host.programId));
        if (!report.error.isEmpty())
            return report;
    }
    const ScriptRecord record = runScript(*parsed.script, host);
    report.stopped = record.stopped;
    // Judging comes before the golden file is written, so a rebaseline still reports how the run
    // differs from the old file, and a first recording still counts as having had none.
    report.steps = golden ? judge(record, *golden) : unjudged(record);
    report.golden = golden.has_value();
    report.rebaselined = writeGoldenIfAsked(options, report, record, golden);
    report.seconds = clock.elapsed() / 1000.0;
    return report;
}

}  // namespace

int runScriptChecks(const ScriptCheckOptions &options)
{
    QList<ScriptReport> reports;
    for (const QString &scriptFile : options.scripts)
        reports << checkScript(options, scriptFile);
    // The table goes out before the JUnit file is tried, so a failed write does not cost the
    // reader the results. Flushing keeps it ahead of the error message on stderr.
    std::fputs(scriptTableText(reports).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    if (!options.junitFile.isEmpty()) {
        QString error;
        if (!writeAll(options.junitFile, scriptJunitXml(reports), error)) {
            std::fprintf(stderr, "kaleidon-check: %s\n", qPrintable(error));
            // This outranks the scripts' own status, even when every step passed.
            return 2;
        }
    }
    return scriptExitStatus(reports);
}
