// SPDX-License-Identifier: MIT
#include "Golden.h"

#include "Script.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace script {

// Reads and writes golden files as JSON lines, finds a step's expectations by its number, and
// words the lines a step can see. Parsing takes the first non-blank line as the header and each
// later one as a step, and gives up at the first line it cannot accept, with that line's number in
// the error. Writing goes through jsonLine(), which the script format shares. Lookup walks the
// steps in file order, so of two with the same number the first is found, and the pointer points
// into the list of steps.
const GoldenStep *Golden::step(int number) const
{
    for (const GoldenStep &step : steps)
        if (step.number == number)
            return &step;
    return nullptr;
}

GoldenParse parseGolden(const QByteArray &text)
{
    Golden golden;
    bool headerSeen = false;
    int lineNumber = 0;
    // jsonLine() ends each line with a newline, so splitting written text leaves an empty last
    // piece, skipped below. Blank lines still count, so the number in an error matches what an
    // editor shows.
    for (const QByteArray &raw : text.split('\n')) {
        ++lineNumber;
        if (raw.trimmed().isEmpty())
            continue;
        const QString where = QStringLiteral("line %1: ").arg(lineNumber);
        const QJsonDocument document = QJsonDocument::fromJson(raw.trimmed());
        if (!document.isObject())
            return {std::nullopt, where + QStringLiteral("not a JSON object")};
        const QJsonObject object = document.object();
        if (!headerSeen) {
            // A missing or non-numeric version reads as 0, which passes the first check and is
            // refused by the second.
            const int version = object.value(QStringLiteral("kaleidonGolden")).toInt();
            if (version > goldenVersion)
                return {std::nullopt, where + QStringLiteral("golden file format %1 is newer than this program's, %2")
                                                  .arg(version).arg(goldenVersion)};
            if (version != goldenVersion)
                return {std::nullopt, where + QStringLiteral("no golden file header of version %1").arg(goldenVersion)};
            headerSeen = true;
            continue;
        }
        GoldenStep step;
        // Missing, textual and fractional numbers read as 0 here and are refused just below.
        step.number = object.value(QStringLiteral("step")).toInt();
        if (step.number < 1)
            return {std::nullopt, where + QStringLiteral("\"step\" must be a step number from 1 up")};
        step.did = object.value(QStringLiteral("did")).toString();
        for (const QJsonValue &seen : object.value(QStringLiteral("saw")).toArray())
            step.saw << seen.toString();
        step.expectedFailure = object.value(QStringLiteral("expectedFailure")).toString();
        golden.steps << step;
    }
    if (!headerSeen)
        return {std::nullopt, QStringLiteral("the golden file is empty: it has no header line")};
    return {golden, {}};
}

QByteArray toJsonLines(const Golden &golden)
{
    QByteArray text = jsonLine({{QStringLiteral("kaleidonGolden"), goldenVersion}});
    for (const GoldenStep &step : golden.steps) {
        JsonFields fields{{QStringLiteral("step"), step.number}, {QStringLiteral("did"), step.did},
                          {QStringLiteral("saw"), QJsonArray::fromStringList(step.saw)}};
        // Left out when empty, which parseGolden() reads back as an empty text.
        if (!step.expectedFailure.isEmpty())
            fields.append({QStringLiteral("expectedFailure"), step.expectedFailure});
        text += jsonLine(fields);
    }
    return text;
}

QString goldenBeside(const QString &scriptFile)
{
    QString base = scriptFile;
    // The suffix is six characters long; a name without it is kept whole, so "session" gives
    // "session.golden.jsonl".
    if (base.endsWith(QStringLiteral(".jsonl")))
        base.chop(6);
    return base + QStringLiteral(".golden.jsonl");
}

QString solenoidLine(qint32 number, bool on)
{
    return QStringLiteral("Solenoid %1 is %2").arg(number).arg(on ? QStringLiteral("on") : QStringLiteral("off"));
}

QString stateLine(qint32 state)
{
    return QStringLiteral("State %1").arg(state);
}

}  // namespace script
