// SPDX-License-Identifier: MIT
#include "CaseResult.h"

#include <QJsonArray>

// The first failure sets verdict, expectation and reason, also over an earlier skip. Later ones
// only add to the findings, so the reason stays the first thing that went wrong.
void CaseResult::fail(const QString &expectation, const QString &finding)
{
    if (verdict != Verdict::Fail) {
        verdict = Verdict::Fail;
        expected = expectation;
        reason = finding;
    }
    // Outside the condition, so the first finding is both the reason and the first entry here.
    got << finding;
}

void CaseResult::skip(const QString &why)
{
    verdict = Verdict::Skip;
    reason = why;
}

// These words go into the JSON, where a skip reads "skipped".
QString verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("pass");
    case Verdict::Fail:
        return QStringLiteral("fail");
    case Verdict::Skip:
        return QStringLiteral("skipped");
    }
    return {};
}

// Writes the same keys for each verdict; a field that was not set comes out as an empty string or
// array.
QJsonObject toJson(const CaseResult &result)
{
    return {
        {QStringLiteral("name"), result.name},
        {QStringLiteral("title"), result.title},
        {QStringLiteral("verdict"), verdictName(result.verdict)},
        {QStringLiteral("reason"), result.reason},
        {QStringLiteral("expected"), result.expected},
        {QStringLiteral("got"), QJsonArray::fromStringList(result.got)},
        {QStringLiteral("notes"), QJsonArray::fromStringList(result.notes)},
        {QStringLiteral("controllerOutput"), result.output},
        {QStringLiteral("controllerErrors"), result.errors},
        {QStringLiteral("seconds"), result.seconds},
    };
}
