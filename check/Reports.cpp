// SPDX-License-Identifier: MIT
#include "Reports.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>

namespace {

// Renders one RunReport as a text table, JUnit XML or indented JSON, and writes the latter two to
// files. The table and the XML describe the run through subjectProperties, while the JSON is built
// from the raw fields. Verdict counts come from countOf, and exitStatus decides whether the run
// passed, so the table's last line and the JSON agree with the process's status. Each form is
// built in memory from the report alone, with no shared state, so they can be produced in any
// order.
qsizetype countOf(const RunReport &report, Verdict verdict)
{
    return std::count_if(report.cases.cbegin(), report.cases.cend(),
                         [verdict](const CaseResult &result) { return result.verdict == verdict; });
}

QString failureText(const CaseResult &result)
{
    // The five spaces in the separator are the width of "got: ", so later findings line up under
    // the first. Both texts go into one arg() call, which fills the places in a single pass: a
    // "%2" inside the expected text stays as it is.
    return QStringLiteral("expected: %1\ngot: %2").arg(result.expected, result.got.join(QStringLiteral("\n     ")));
}

QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

// "PASSED: 10 cases: 9 passed, 0 failed, 1 skipped (3.2 s); skipped: dialogs (why)"
QString lastLine(const RunReport &report)
{
    // The first word follows exitStatus, not the failure count: a run cut short with 9 passed and
    // 0 failed still says FAILED.
    QString line = QStringLiteral("%1: %2 cases: %3 passed, %4 failed, %5 skipped (%6 s)")
                       .arg(exitStatus(report) == 0 ? QStringLiteral("PASSED") : QStringLiteral("FAILED"))
                       .arg(report.cases.size()).arg(countOf(report, Verdict::Pass)).arg(countOf(report, Verdict::Fail))
                       .arg(countOf(report, Verdict::Skip)).arg(report.seconds, 0, 'f', 1);
    QStringList skips;
    for (const CaseResult &result : report.cases)
        if (result.verdict == Verdict::Skip)
            skips << QStringLiteral("%1 (%2)").arg(result.name, result.reason);
    if (!skips.isEmpty())
        line += QStringLiteral("; skipped: ") + skips.join(QStringLiteral(", "));
    return line + QLatin1Char('\n');
}

}  // namespace

// A list of pairs rather than a map, because the order matters and "plugin not loaded" appears
// once for each notice. Empty plugin fields become a bracketed phrase here, for the table and the
// XML; the JSON leaves them empty.
QList<std::pair<QString, QString>> subjectProperties(const RunSubject &about)
{
    QList<std::pair<QString, QString>> properties = {
        {QStringLiteral("tool version"), about.toolVersion},
        {QStringLiteral("SDK version"), about.sdkVersion},
        {QStringLiteral("program id"), about.programId},
        {QStringLiteral("plugin file"), about.pluginFile.isEmpty() ? QStringLiteral("(none found)") : about.pluginFile},
        {QStringLiteral("plugin SHA-256"), about.pluginSha256.isEmpty() ? QStringLiteral("(not read)") : about.pluginSha256},
    };
    if (!about.passedOverNotice.isEmpty())
        properties.append({QStringLiteral("plugins passed over"), about.passedOverNotice});
    for (const QString &notice : about.notLoadedNotices)
        properties.append({QStringLiteral("plugin not loaded"), notice});
    // Tests that a seed is present, not its value, so a seed of 0 is still reported.
    if (about.seed)
        properties.append({QStringLiteral("seed"), QString::number(*about.seed)});
    return properties;
}

QString tableText(const RunReport &report)
{
    QString text = QStringLiteral("kaleidon-check: %1\n").arg(report.subject);
    for (const auto &[name, value] : subjectProperties(report.about))
        text += QStringLiteral("  %1: %2\n").arg(name, value);
    text += QLatin1Char('\n');
    // The subject and properties are already in the text, so a failed load still shows what was
    // tried. Returning here leaves out the case table and the totals line.
    if (report.loadFailure)
        return text + QStringLiteral("%1: %2\nFAILED: nothing was checked\n")
                          .arg(report.about.pluginsNotLoaded.isEmpty() ? QStringLiteral("No controller could be created")
                                                                       : QStringLiteral("The plugin found is not checked"),
                               *report.loadFailure);
    // Starts at 4, the length of the heading "case", so the column is never narrower than its
    // heading, even with no cases.
    qsizetype width = 4;
    for (const CaseResult &result : report.cases)
        width = std::max(width, result.name.size());
    // A negative field width makes arg() pad on the right, which aligns the column to the left.
    text += QStringLiteral("%1  %2  %3\n").arg(QStringLiteral("case"), -width).arg(QStringLiteral("verdict"), -7)
                .arg(QStringLiteral("what it checks"));
    // The 11 is two spaces, the 7 of the verdict column and two more spaces, so details start
    // under the title. With a longest name of 7 characters the indent is 18.
    const QString indent(width + 11, QLatin1Char(' '));
    for (const CaseResult &result : report.cases) {
        text += QStringLiteral("%1  %2  %3\n").arg(result.name, -width).arg(verdictName(result.verdict), -7).arg(result.title);
        if (result.verdict == Verdict::Skip)
            text += indent + QStringLiteral("skipped: ") + result.reason + QLatin1Char('\n');
        if (result.verdict == Verdict::Fail) {
            // Continuation lines get the indent plus five spaces, the width of "got: ". The
            // replacement works on a copy, since the report is const.
            text += indent + QStringLiteral("expected: ") + result.expected + QLatin1Char('\n');
            // A finding of several lines (a sanitizer's report) keeps its lines under its first.
            for (const QString &finding : result.got)
                text += indent + QStringLiteral("got: ")
                        + QString(finding).replace(u'\n', u'\n' + indent + QStringLiteral("     ")) + QLatin1Char('\n');
        }
        for (const QString &note : result.notes)
            text += indent + note + QLatin1Char('\n');
    }
    return text + QLatin1Char('\n') + lastLine(report);
}

QByteArray junitXml(const RunReport &report)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    // A failed load is counted as one test with one error, to match the "load" test case written
    // below.
    const QString errors = report.loadFailure ? QStringLiteral("1") : QStringLiteral("0");
    const QString tests = report.loadFailure ? QStringLiteral("1") : QString::number(report.cases.size());
    // The totals go on both levels: some CI systems read the one, some the other.
    const auto writeTotals = [&] {
        writer.writeAttribute(QStringLiteral("name"), QStringLiteral("kaleidon-check"));
        writer.writeAttribute(QStringLiteral("tests"), tests);
        writer.writeAttribute(QStringLiteral("failures"), QString::number(countOf(report, Verdict::Fail)));
        writer.writeAttribute(QStringLiteral("errors"), errors);
        writer.writeAttribute(QStringLiteral("skipped"), QString::number(countOf(report, Verdict::Skip)));
        writer.writeAttribute(QStringLiteral("time"), seconds(report.seconds));
    };
    // The totals are attributes, so writeTotals has to run straight after its start element,
    // before any child is written.
    writer.writeStartElement(QStringLiteral("testsuites"));
    writeTotals();
    writer.writeStartElement(QStringLiteral("testsuite"));
    writeTotals();
    writer.writeStartElement(QStringLiteral("properties"));
    const auto property = [&](const QString &name, const QString &value) {
        writer.writeStartElement(QStringLiteral("property"));
        writer.writeAttribute(QStringLiteral("name"), name);
        writer.writeAttribute(QStringLiteral("value"), value);
        writer.writeEndElement();
    };
    property(QStringLiteral("subject"), report.subject);
    for (const auto &[name, value] : subjectProperties(report.about))
        property(name, value);
    // Closes "properties"; the test cases that follow are its siblings inside "testsuite".
    writer.writeEndElement();
    if (report.loadFailure) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), QStringLiteral("kaleidon-check"));
        writer.writeAttribute(QStringLiteral("name"), QStringLiteral("load"));
        writer.writeStartElement(QStringLiteral("error"));
        writer.writeAttribute(QStringLiteral("message"), *report.loadFailure);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    for (const CaseResult &result : report.cases) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), QStringLiteral("kaleidon-check"));
        writer.writeAttribute(QStringLiteral("name"), result.name);
        writer.writeAttribute(QStringLiteral("time"), seconds(result.seconds));
        // The short reason goes into the message attribute and the full expected and got text into
        // the element's body. A passed case gets neither element.
        if (result.verdict == Verdict::Fail) {
            writer.writeStartElement(QStringLiteral("failure"));
            writer.writeAttribute(QStringLiteral("message"), result.reason);
            writer.writeCharacters(failureText(result));
            writer.writeEndElement();
        } else if (result.verdict == Verdict::Skip) {
            writer.writeStartElement(QStringLiteral("skipped"));
            writer.writeAttribute(QStringLiteral("message"), result.reason);
            writer.writeEndElement();
        }
        // The case's notes, then what the controller itself wrote during it.
        QString out = result.title + QLatin1Char('\n') + result.notes.join(QLatin1Char('\n'));
        if (!result.output.isEmpty())
            out += QStringLiteral("\n--- the controller's standard output ---\n") + result.output;
        // Written for every case, since the title is always part of it; "system-err" appears only
        // when there is error output.
        writer.writeTextElement(QStringLiteral("system-out"), out);
        if (!result.errors.isEmpty())
            writer.writeTextElement(QStringLiteral("system-err"), result.errors);
        writer.writeEndElement();
    }
    // Also closes "testsuite" and "testsuites", which are still open here.
    writer.writeEndDocument();
    return xml;
}

QByteArray jsonText(const RunReport &report)
{
    QJsonArray cases;
    for (const CaseResult &result : report.cases)
        cases << toJson(result);
    QJsonObject about{
        {QStringLiteral("toolVersion"), report.about.toolVersion},
        {QStringLiteral("sdkVersion"), report.about.sdkVersion},
        {QStringLiteral("programId"), report.about.programId},
        {QStringLiteral("pluginFile"), report.about.pluginFile},
        {QStringLiteral("pluginSha256"), report.about.pluginSha256},
    };
    // This key and the two after it are left out when there is nothing to tell, so a reader has to
    // allow for their absence.
    if (!report.about.pluginsPassedOver.isEmpty())
        about.insert(QStringLiteral("pluginsPassedOver"), QJsonArray::fromStringList(report.about.pluginsPassedOver));
    if (!report.about.pluginsNotLoaded.isEmpty()) {
        QJsonArray notLoaded;
        for (const UnloadablePlugin &plugin : report.about.pluginsNotLoaded)
            notLoaded << QJsonObject{{QStringLiteral("file"), plugin.file}, {QStringLiteral("cause"), plugin.cause}};
        about.insert(QStringLiteral("pluginsNotLoaded"), notLoaded);
    }
    // Written as a string because many JSON readers hold numbers as doubles, exact only up to
    // 2^53: 9007199254740993 would come back as 9007199254740992, and the run could not be
    // repeated from it.
    if (report.about.seed)
        about.insert(QStringLiteral("seed"), QString::number(*report.about.seed));
    QJsonObject json{
        {QStringLiteral("subject"), report.subject},
        {QStringLiteral("about"), about},
        {QStringLiteral("result"), exitStatus(report) == 0 ? QStringLiteral("PASSED") : QStringLiteral("FAILED")},
        {QStringLiteral("cases"), cases},
        {QStringLiteral("passed"), countOf(report, Verdict::Pass)},
        {QStringLiteral("failed"), countOf(report, Verdict::Fail)},
        {QStringLiteral("skipped"), countOf(report, Verdict::Skip)},
        {QStringLiteral("seconds"), report.seconds},
        {QStringLiteral("exitStatus"), exitStatus(report)},
    };
    // Present only after a failed load, when "result" is FAILED and "exitStatus" is 2.
    if (report.loadFailure)
        json.insert(QStringLiteral("loadFailure"), *report.loadFailure);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

int exitStatus(const RunReport &report)
{
    // Comes first, so a failed load gives 2 whatever the cases or cutShort say.
    if (report.loadFailure)
        return 2;
    // The condition groups as (failures > 0 || cutShort) ? 1 : 0. Skipped cases do not count
    // against the run.
    return countOf(report, Verdict::Fail) > 0 || report.cutShort ? 1 : 0;
}

namespace {

bool writeReportFile(const QString &path, const QByteArray &contents)
{
    // An empty path means the report was not asked for, which counts as success and creates no
    // file.
    if (path.isEmpty())
        return true;
    QFile file(path);
    // Truncate drops the rest of a longer earlier report. A short write, or the -1 of a failed
    // one, differs from the size and falls through to the message.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size())
        return true;
    std::fputs(QStringLiteral("kaleidon-check: cannot write %1: %2\n").arg(path, file.errorString()).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return false;
}

}  // namespace

bool writeReportFiles(const RunReport &report, const QString &junitFile, const QString &jsonFile)
{
    // The JUnit file goes first; the JSON is built and written only once that has succeeded.
    return writeReportFile(junitFile, junitXml(report)) && writeReportFile(jsonFile, jsonText(report));
}
