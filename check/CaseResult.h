// SPDX-License-Identifier: MIT
// One named check and its verdict, as every report shows it.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

enum class Verdict { Pass, Fail, Skip };

struct CaseResult
{
    QString name;       // short and stable, for CI: "settings"
    QString title;      // what the case checks, for people
    Verdict verdict = Verdict::Pass;
    QString reason;     // why it was skipped, or what failed in one line
    QString expected;   // on failure
    QStringList got;    // on failure: each thing that went wrong
    QStringList notes;  // what was seen, whatever the verdict
    QString output;     // what the controller's hosts wrote on their standard output during the case
    QString errors;     // and on their standard error
    double seconds = 0;

    // Fails the case with one more finding; the first finding's expectation stands.
    void fail(const QString &expectation, const QString &finding);
    void skip(const QString &why);
};

QString verdictName(Verdict verdict);
QJsonObject toJson(const CaseResult &result);
