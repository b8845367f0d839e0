// SPDX-License-Identifier: MIT
// A golden file: what each step of a script is expected to cause, as JSON lines.
//
// The header line carries "kaleidonGolden" (the format's version); every other line is one step:
// its number, what it did (for people, and to notice a script edited since), the ordered lines it
// saw, and optionally why it is expected to fail. No times: only what happened, in order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace script {

inline constexpr int goldenVersion = 1;

struct GoldenStep
{
    int number = 0;
    QString did;              // the step, as Step::describe() tells it
    QStringList saw;          // "Solenoid 3 is on", "State 1", "GetSwitch(12) = 1", ...
    QString expectedFailure;  // not empty: the step is known to differ, and this says why
};

struct Golden
{
    QList<GoldenStep> steps;

    const GoldenStep *step(int number) const;
};

struct GoldenParse
{
    std::optional<Golden> golden;
    QString error;
};

GoldenParse parseGolden(const QByteArray &text);
QByteArray toJsonLines(const Golden &golden);

// The golden file beside a script: "session.jsonl" -> "session.golden.jsonl".
QString goldenBeside(const QString &scriptFile);

// The lines a step sees, the same text as the bench's solenoid log.
QString solenoidLine(qint32 number, bool on);
QString stateLine(qint32 state);

}  // namespace script
