#include "CaseResult.h"

#include <QJsonArray>

void CaseResult::fail(const QString &expectation, const QString &finding)
{
    if (verdict != Verdict::Fail) {
        verdict = Verdict::Fail;
        expected = expectation;
        reason = finding;
    }
    got << finding;
}

void CaseResult::skip(const QString &why)
{
    verdict = Verdict::Skip;
    reason = why;
}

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
        {QStringLiteral("seconds"), result.seconds},
    };
}

namespace {

QStringList texts(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

Verdict verdictNamed(const QString &name)
{
    if (name == verdictName(Verdict::Fail))
        return Verdict::Fail;
    if (name == verdictName(Verdict::Skip))
        return Verdict::Skip;
    return Verdict::Pass;
}

}  // namespace

CaseResult caseResultFromJson(const QJsonObject &json)
{
    CaseResult result;
    result.name = json.value(QLatin1String("name")).toString();
    result.title = json.value(QLatin1String("title")).toString();
    result.verdict = verdictNamed(json.value(QLatin1String("verdict")).toString());
    result.reason = json.value(QLatin1String("reason")).toString();
    result.expected = json.value(QLatin1String("expected")).toString();
    result.got = texts(json.value(QLatin1String("got")));
    result.notes = texts(json.value(QLatin1String("notes")));
    result.seconds = json.value(QLatin1String("seconds")).toDouble();
    return result;
}
