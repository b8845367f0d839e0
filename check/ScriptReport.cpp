// SPDX-License-Identifier: MIT
#include "ScriptReport.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace {

qsizetype countOf(const ScriptReport &report, StepVerdict verdict)
{
    return std::count_if(report.steps.cbegin(), report.steps.cend(),
                         [verdict](const StepJudgement &step) { return step.verdict == verdict; });
}

// A run that stopped before its first step has nothing to judge, so it is an error. One that
// stopped after three steps is usable, and its steps are reported as usual.
bool unusable(const ScriptReport &report)
{
    return !report.error.isEmpty() || (report.stopped && report.steps.isEmpty());
}

// The pointer leads into report.steps and is valid only while the report lives unchanged. Callers
// also use it as a yes or no, null meaning that no step fails the run.
const StepJudgement *firstDifference(const ScriptReport &report)
{
    for (const StepJudgement &step : report.steps)
        if (failsRun(step.verdict))
            return &step;
    return nullptr;
}

QString summary(const ScriptReport &report)
{
    if (!report.golden)
        return QStringLiteral("%1 steps recorded; no golden file %2 to compare with").arg(report.steps.size()).arg(report.goldenFile);
    // The file name is filled in last, because each arg() replaces the lowest marker left in the
    // text, and a percent sign with a digit in the path would otherwise take a later value.
    return QStringLiteral("%1 steps: %2 passed, %3 failed, %4 expected failures, %5 unexpected passes, against %6")
        .arg(report.steps.size()).arg(countOf(report, StepVerdict::Pass)).arg(countOf(report, StepVerdict::Fail))
        .arg(countOf(report, StepVerdict::ExpectedFailure)).arg(countOf(report, StepVerdict::UnexpectedPass))
        .arg(report.goldenFile);
}

// Puts errors first, then the steps worth reading, then the totals. The first difference is
// repeated at the end, where it is found without scrolling through a long list.
void appendScript(QString &text, const ScriptReport &report)
{
    text += QStringLiteral("%1 (%2)\n").arg(report.scriptFile, report.programId.isEmpty() ? QStringLiteral("not run") : report.programId);
    if (!report.error.isEmpty())
        text += QStringLiteral("  error: %1\n").arg(report.error);
    if (report.stopped)
        text += QStringLiteral("  stopped: %1\n").arg(*report.stopped);
    for (const StepJudgement &step : report.steps) {
        // Without a golden file there is no verdict to filter by, so each of these steps is listed
        // with what it gave.
        if (step.verdict == StepVerdict::Unjudged) {
            text += QStringLiteral("  step %1 (%2): %3\n").arg(step.number).arg(step.did, step.got.isEmpty() ? QStringLiteral("nothing") : step.got.join(QStringLiteral(", ")));
            continue;
        }
        // Passed steps show up only in the summary's count.
        if (step.verdict == StepVerdict::Pass)
            continue;
        text += QStringLiteral("  %1: %2\n").arg(verdictName(step.verdict), differenceText(step));
        if (!step.note.isEmpty())
            text += QStringLiteral("    (%1)\n").arg(step.note);
    }
    // Left out only when an error kept the script from running. If just the golden file could not
    // be written, the steps are there and the summary still follows the error.
    if (report.error.isEmpty() || !report.steps.isEmpty())
        text += QStringLiteral("  %1 (%2 s)\n").arg(summary(report)).arg(report.seconds, 0, 'f', 1);
    if (const StepJudgement *first = firstDifference(report))
        text += QStringLiteral("  first difference: %1\n").arg(differenceText(*first));
    if (!report.rebaselined.isEmpty())
        text += QStringLiteral("  %1\n").arg(report.rebaselined);
}

}  // namespace

QString scriptTableText(const QList<ScriptReport> &reports)
{
    QString text = QStringLiteral("kaleidon-check: %1 script%2\n\n").arg(reports.size()).arg(reports.size() == 1 ? "" : "s");
    for (const ScriptReport &report : reports) {
        appendScript(text, report);
        text += QLatin1Char('\n');
    }
    // A script counts once however many of its steps differ: three scripts, one of them with four
    // differences, give "2 of 3 scripts as expected".
    const qsizetype failing = std::count_if(reports.cbegin(), reports.cend(), [](const ScriptReport &report) {
        return unusable(report) || firstDifference(report);
    });
    text += QStringLiteral("%1 of %2 scripts as expected\n").arg(reports.size() - failing).arg(reports.size());
    return text;
}

QByteArray scriptJunitXml(const QList<ScriptReport> &reports)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("testsuites"));
    writer.writeAttribute(QStringLiteral("name"), QStringLiteral("kaleidon-check"));
    for (const ScriptReport &report : reports) {
        const qsizetype failures = countOf(report, StepVerdict::Fail) + countOf(report, StepVerdict::UnexpectedPass);
        writer.writeStartElement(QStringLiteral("testsuite"));
        writer.writeAttribute(QStringLiteral("name"), report.scriptFile);
        // An unusable script gets one testcase of its own below, named "run", and the total has to
        // include it: with no steps, tests is 1 and errors is 1.
        writer.writeAttribute(QStringLiteral("tests"), QString::number(report.steps.size() + (unusable(report) ? 1 : 0)));
        writer.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        writer.writeAttribute(QStringLiteral("errors"), unusable(report) ? QStringLiteral("1") : QStringLiteral("0"));
        // What neither failed nor passed is an expected failure or unjudged, and these are the
        // steps written as skipped below. Of 10 steps with 6 passed, 1 failed and 1 passed
        // unexpectedly, 10 - 2 - 6 leaves 2.
        writer.writeAttribute(QStringLiteral("skipped"), QString::number(report.steps.size() - failures - countOf(report, StepVerdict::Pass)));
        writer.writeAttribute(QStringLiteral("time"), QString::number(report.seconds, 'f', 3));
        if (unusable(report)) {
            writer.writeStartElement(QStringLiteral("testcase"));
            writer.writeAttribute(QStringLiteral("classname"), report.scriptFile);
            writer.writeAttribute(QStringLiteral("name"), QStringLiteral("run"));
            writer.writeStartElement(QStringLiteral("error"));
            // An error is preferred; without one, unusable() guarantees that stopped holds the
            // reason.
            writer.writeAttribute(QStringLiteral("message"), report.error.isEmpty() ? report.stopped.value_or(QString()) : report.error);
            writer.writeEndElement();
            writer.writeEndElement();
        }
        for (const StepJudgement &step : report.steps) {
            writer.writeStartElement(QStringLiteral("testcase"));
            writer.writeAttribute(QStringLiteral("classname"), report.scriptFile);
            writer.writeAttribute(QStringLiteral("name"), QStringLiteral("step %1 (%2)").arg(step.number).arg(step.did));
            // The verdict picks the child element: failure, skipped, or none for a passed step.
            // These choices must agree with the counts in the testsuite's attributes.
            if (failsRun(step.verdict)) {
                writer.writeStartElement(QStringLiteral("failure"));
                writer.writeAttribute(QStringLiteral("message"), verdictName(step.verdict) + QStringLiteral(": ") + differenceText(step));
                writer.writeCharacters(step.note);
                writer.writeEndElement();
            } else if (step.verdict == StepVerdict::ExpectedFailure || step.verdict == StepVerdict::Unjudged) {
                writer.writeStartElement(QStringLiteral("skipped"));
                writer.writeAttribute(QStringLiteral("message"), step.verdict == StepVerdict::Unjudged
                                                                     ? QStringLiteral("no golden file")
                                                                     : QStringLiteral("expected failure: ") + step.note);
                writer.writeEndElement();
            }
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    // Also closes the testsuites element, which is still open here.
    writer.writeEndDocument();
    return xml;
}

// The worst status wins. 2 can be returned at once, but a 1 must wait for the remaining reports: a
// failed step in the first script and an unreadable second script give 2.
int scriptExitStatus(const QList<ScriptReport> &reports)
{
    int status = 0;
    for (const ScriptReport &report : reports) {
        if (unusable(report))
            return 2;
        // A run that stopped early gives 1 even when each step it reached passed.
        if (report.stopped || firstDifference(report))
            status = 1;
    }
    return status;
}
