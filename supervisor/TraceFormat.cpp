// SPDX-License-Identifier: MIT
#include "TraceFormat.h"

#include "ControllerFailure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <utility>

namespace {

using std::chrono::microseconds;

// Turns trace records into JSON lines and back, and into short text for people. traceLine and
// parseTraceLine mirror each other and share the field keys and the name tables, so a key or name
// changed on one side must change on the other. readTrace feeds a device line by line to
// parseTraceLine and adds the rules a single line cannot show: the header comes first, its version
// is known, and unknown kinds are passed over. No state is kept between calls. The readers report
// failure as nullopt with the reason in *error, which must not be null.
constexpr std::array<std::pair<TraceKind, const char *>, 7> kindNames{{
    {TraceKind::Header, "header"},
    {TraceKind::Call, "call"},
    {TraceKind::Outcome, "outcome"},
    {TraceKind::Events, "events"},
    {TraceKind::Event, "event"},
    {TraceKind::Lifecycle, "lifecycle"},
    {TraceKind::Breach, "breach"},
}};

// The file holds these texts, not enum numbers, so FailureKind can be reordered without changing
// what old traces mean; renaming a text does change it.
constexpr std::array<std::pair<FailureKind, const char *>, 6> failureNames{{
    {FailureKind::Controller, "controller"},
    {FailureKind::Stray, "stray"},
    {FailureKind::Crashed, "crashed"},
    {FailureKind::Hung, "hung"},
    {FailureKind::NoController, "no-controller"},
    {FailureKind::HostFailed, "host-failed"},
}};

// A value absent from the table gives an empty name, and an empty line kind is one parseTraceLine
// refuses. A new enumerator therefore needs its table entry too.
template <typename Enum, std::size_t size>
QString nameOf(const std::array<std::pair<Enum, const char *>, size> &names, Enum value)
{
    for (const auto &[known, name] : names)
        if (known == value)
            return QString::fromLatin1(name);
    return {};
}

// The match is exact, case included. What an unknown name means is left to the caller:
// parseTraceLine refuses the line, while failureOf falls back to a default.
template <typename Enum, std::size_t size>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char *>, size> &names, const QString &name)
{
    for (const auto &[known, text] : names)
        if (name == QLatin1String(text))
            return known;
    return std::nullopt;
}

// The fields a line of each kind uses; the rest of a lifecycle or breach line is its details.
const QStringList commonFields{QStringLiteral("kind"), QStringLiteral("seq"), QStringLiteral("t_us"),
                               QStringLiteral("thread"), QStringLiteral("what")};

QString readableValue(const QVariant &value)
{
    // Quotes tell the text "5" from the number 5 and keep an empty text visible.
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    // Only the size is shown, so a list of three games reads [3 items] and a long list cannot
    // flood the line.
    if (value.canConvert<QVariantList>())
        return QStringLiteral("[%1 items]").arg(value.toList().size());
    return value.toString();
}

QString readableJson(const QJsonValue &value)
{
    // Arrays are counted here, while still JSON; other values go through QVariant to share the
    // quoting rule for texts.
    if (value.isArray())
        return QStringLiteral("[%1 items]").arg(value.toArray().size());
    return readableValue(value.toVariant());
}

QString readableCall(const QString &name, const QVariantList &arguments)
{
    QStringList shown;
    for (const QVariant &argument : arguments)
        shown << readableValue(argument);
    return name + QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Arguments and event values are the contract's: 32-bit integers and texts.
QVariantList contractValues(const QJsonArray &array)
{
    QVariantList values;
    // A value that is neither a text nor a whole number, such as null, true or 1.5, becomes 0,
    // because toInteger falls back to 0. Numbers are narrowed to qint32, so an argument read back
    // has the contract's type rather than JSON's 64-bit one.
    for (const QJsonValue &value : array)
        values << (value.isString() ? QVariant(value.toString()) : QVariant(qint32(value.toInteger())));
    return values;
}

QJsonObject eventJson(const TracedEvent &event)
{
    return {{QStringLiteral("event"), event.name},
            {QStringLiteral("args"), QJsonArray::fromVariantList(event.arguments)}};
}

TracedEvent eventOf(const QJsonObject &object)
{
    return {object.value(u"event").toString(), contractValues(object.value(u"args").toArray())};
}

// An absent plugin is written as null rather than as "". headerOf gets the empty text back, since
// toString of a null value is empty.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The line's "kind" is added by traceLine. The start time is converted to UTC first, so 12:00 at
// +02:00 is written as 10:00 with a Z.
QJsonObject headerJson(const TraceHeader &header)
{
    return {{QStringLiteral("format"), QLatin1String(traceFormatName)},
            {QStringLiteral("version"), header.version},
            {QStringLiteral("tool"), header.tool},
            {QStringLiteral("tool_version"), header.toolVersion},
            {QStringLiteral("sdk_version"), header.sdkVersion},
            {QStringLiteral("program_id"), header.programId},
            {QStringLiteral("plugin"), textOrNull(header.pluginFile)},
            {QStringLiteral("plugin_sha256"), textOrNull(header.pluginSha256)},
            {QStringLiteral("mode"), header.isolated ? QStringLiteral("isolated") : QStringLiteral("in-process")},
            {QStringLiteral("events"), header.everyEvent ? QStringLiteral("all") : QStringLiteral("batched")},
            {QStringLiteral("started"), header.started.toUTC().toString(Qt::ISODateWithMs)}};
}

TraceHeader headerOf(const QJsonObject &line)
{
    TraceHeader header;
    // A missing version, or one that is not a number, reads as 0, which readTrace then refuses as
    // below 1.
    header.version = line.value(u"version").toInt();
    header.tool = line.value(u"tool").toString();
    header.toolVersion = line.value(u"tool_version").toString();
    header.sdkVersion = line.value(u"sdk_version").toString();
    header.programId = line.value(u"program_id").toString();
    header.pluginFile = line.value(u"plugin").toString();
    header.pluginSha256 = line.value(u"plugin_sha256").toString();
    // Any mode but the exact text "in-process", a missing one included, reads as isolated, the
    // default TraceHeader has too. The events field works the other way round: only "all" switches
    // from batches.
    header.isolated = line.value(u"mode").toString() != u"in-process";
    header.everyEvent = line.value(u"events").toString() == u"all";
    header.started = QDateTime::fromString(line.value(u"started").toString(), Qt::ISODateWithMs);
    return header;
}

}  // namespace

QJsonObject tracedFailureJson(const TracedFailure &failure)
{
    // This "kind" is nested under the line's "failure" key, so it does not collide with the kind
    // of the line itself.
    return {{QStringLiteral("kind"), nameOf(failureNames, failure.kind)},
            {QStringLiteral("code"), failure.code},
            {QStringLiteral("description"), failure.description}};
}

namespace {

TracedFailure failureOf(const QJsonObject &object)
{
    // A failure name this reader does not know becomes Controller instead of failing the line; its
    // code and description are still kept.
    return {valueOf(failureNames, object.value(u"kind").toString()).value_or(FailureKind::Controller),
            qint32(object.value(u"code").toInteger()), object.value(u"description").toString()};
}

}  // namespace

TracedFailure TracedFailure::of(const kaleidon::ControllerError &error)
{
    using namespace ControllerFailure;
    const std::pair<Code, FailureKind> benchFailures[] = {
        {StrayException, FailureKind::Stray}, {HostCrashed, FailureKind::Crashed}, {HostHung, FailureKind::Hung},
        {NoController, FailureKind::NoController}, {HostFailed, FailureKind::HostFailed},
    };
    // Stays Controller when no entry of the table matches. That covers the controller's own
    // errors, whatever their code, and also a bench failure whose code is not listed above.
    FailureKind kind = FailureKind::Controller;
    for (const auto &[code, benchKind] : benchFailures)
        if (isBenchFailure(error, code))
            kind = benchKind;
    return {kind, error.code(), error.description()};
}

QString readableEvent(const TracedEvent &event)
{
    return readableCall(event.name, event.arguments);
}

QString TraceRecord::readable() const
{
    switch (kind) {
    case TraceKind::Events:
        // With a single event, first and last are the same, so it is shown once.
        if (count == 1)
            return QStringLiteral("1 event: %1").arg(readableEvent(first));
        return QStringLiteral("%1 events: %2 ... %3").arg(count).arg(readableEvent(first), readableEvent(last));
    case TraceKind::Event:
        return QStringLiteral("event: %1").arg(readableEvent(first));
    case TraceKind::Call:
    case TraceKind::Outcome: {
        // Both kinds share this branch because a Call record may carry its outcome as well. With
        // neither a failure nor a result to show, the bare call is the whole text.
        const QString shown = readableCall(operation, arguments);
        // Tested before the result, which means nothing for a failed call. Both texts go into one
        // arg() call, so a "%1" inside the description is not taken for a placeholder.
        if (failure)
            return QStringLiteral("%1 failed: %2").arg(shown, failure->description);
        if (returned && !result.isNull())
            return QStringLiteral("%1 returned %2").arg(shown, readableJson(result));
        return shown;
    }
    case TraceKind::Lifecycle:
    case TraceKind::Breach:
        return what;
    case TraceKind::Header:
        break;
    }
    return {};
}

QByteArray traceLine(const TraceRecord &record)
{
    QJsonObject line;
    if (record.kind == TraceKind::Header) {
        line = headerJson(record.header);
    } else {
        // The details go in first and the record's own fields after them: insert replaces an
        // existing key, so a detail named "seq" or "kind" cannot displace the real one.
        line = record.details;
        // QJsonValue has a constructor for qint64 but none for an unsigned 64-bit number, hence
        // the cast; parseTraceLine casts back.
        line.insert(QStringLiteral("seq"), qint64(record.sequence));
        line.insert(QStringLiteral("t_us"), qint64(record.at.count()));
        line.insert(QStringLiteral("thread"), record.thread);
    }
    line.insert(QStringLiteral("kind"), nameOf(kindNames, record.kind));
    switch (record.kind) {
    case TraceKind::Header:
        break;
    case TraceKind::Call:
        line.insert(QStringLiteral("op"), record.operation);
        line.insert(QStringLiteral("args"), QJsonArray::fromVariantList(record.arguments));
        break;
    case TraceKind::Outcome:
        line.insert(QStringLiteral("call"), qint64(record.call));
        line.insert(QStringLiteral("op"), record.operation);
        // A line holds either "failure" or "result", and the reader tells success by the absence
        // of "failure". A call without a result still writes "result": null.
        if (record.failure)
            line.insert(QStringLiteral("failure"), tracedFailureJson(*record.failure));
        else
            line.insert(QStringLiteral("result"), record.result);
        line.insert(QStringLiteral("duration_us"), qint64(record.duration.count()));
        break;
    case TraceKind::Events:
        line.insert(QStringLiteral("count"), record.count);
        line.insert(QStringLiteral("first"), eventJson(record.first));
        line.insert(QStringLiteral("last"), eventJson(record.last));
        break;
    case TraceKind::Event:
        // The name and arguments lie at the top level under the keys eventJson uses, which lets
        // parseTraceLine hand the whole line to eventOf. No count is written; the reader sets it
        // to 1.
        line.insert(QStringLiteral("event"), record.first.name);
        line.insert(QStringLiteral("args"), QJsonArray::fromVariantList(record.first.arguments));
        break;
    case TraceKind::Breach:
        line.insert(QStringLiteral("count"), record.count);
        // A breach line is a lifecycle line with a count.
        Q_FALLTHROUGH();
    case TraceKind::Lifecycle:
        line.insert(QStringLiteral("what"), record.what);
        break;
    }
    // Compact form has no line breaks, and a line break inside a text is escaped, so a record
    // stays on one line. The caller adds the line end.
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

std::optional<TraceRecord> parseTraceLine(const QByteArray &text, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // Covers two cases: text that does not parse leaves a null document and the parser's message,
    // while valid JSON such as [1] gets the second message.
    if (!document.isObject()) {
        *error = document.isNull() ? parseError.errorString() : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject line = document.object();
    const std::optional<TraceKind> kind = valueOf(kindNames, line.value(u"kind").toString());
    // readTrace recognises an unknown kind by the opening words of this message, so the wording
    // must change in both places together.
    if (!kind) {
        *error = QStringLiteral("a line of kind \"%1\"").arg(line.value(u"kind").toString());
        return std::nullopt;
    }
    TraceRecord record;
    record.kind = *kind;
    // Fields missing from the line read as 0 or empty rather than failing it; a header line, which
    // has none of these three, ends up so.
    record.sequence = quint64(line.value(u"seq").toInteger());
    record.at = microseconds(line.value(u"t_us").toInteger());
    record.thread = line.value(u"thread").toString();
    switch (record.kind) {
    case TraceKind::Header:
        record.header = headerOf(line);
        break;
    case TraceKind::Call:
        record.operation = line.value(u"op").toString();
        record.arguments = contractValues(line.value(u"args").toArray());
        break;
    case TraceKind::Outcome:
        record.call = quint64(line.value(u"call").toInteger());
        record.operation = line.value(u"op").toString();
        if (line.contains(u"failure"))
            record.failure = failureOf(line.value(u"failure").toObject());
        else
            record.returned = true;
        // On a failed line the key is absent and the result becomes undefined, not null. traceLine
        // and readable both look at failure first, so they do not use it.
        record.result = line.value(u"result");
        record.duration = microseconds(line.value(u"duration_us").toInteger());
        break;
    case TraceKind::Events:
        record.count = line.value(u"count").toInteger();
        record.first = eventOf(line.value(u"first").toObject());
        record.last = eventOf(line.value(u"last").toObject());
        break;
    case TraceKind::Event:
        record.count = 1;
        record.first = eventOf(line);
        break;
    case TraceKind::Breach:
        record.count = line.value(u"count").toInteger();
        Q_FALLTHROUGH();
    case TraceKind::Lifecycle:
        record.what = line.value(u"what").toString();
        // What remains after the known fields are taken out is the details, so writing the record
        // again gives the same fields back.
        record.details = line;
        for (const QString &field : commonFields + QStringList{QStringLiteral("count")})
            record.details.remove(field);
        break;
    }
    return record;
}

std::optional<Trace> readTrace(QIODevice &device, QString *error)
{
    Trace trace;
    int number = 0;
    bool headerSeen = false;
    while (!device.atEnd()) {
        // Trimming drops the line end, CR LF included. Blank lines are skipped but still counted,
        // so the number in an error matches the file.
        const QByteArray text = device.readLine().trimmed();
        ++number;
        if (text.isEmpty())
            continue;
        QString why;
        const std::optional<TraceRecord> record = parseTraceLine(text, &why);
        // Separates a well-formed line of an unknown kind, such as {"kind": "marker"}, from broken
        // JSON, which must fail the whole trace.
        const bool kindUnknown = !record && text.startsWith('{') && why.startsWith(u"a line of kind");
        // Comes before the skip of unknown kinds, so such a line cannot stand ahead of the header.
        if (!headerSeen && (!record || record->kind != TraceKind::Header)) {
            *error = QStringLiteral("line %1: a trace begins with its header line, with \"format\": \"%2\"")
                         .arg(number).arg(QLatin1String(traceFormatName));
            return std::nullopt;
        }
        if (!record) {
            if (kindUnknown)
                continue;  // a kind of line added later: this reader passes over it
            *error = QStringLiteral("line %1: %2").arg(number).arg(why);
            return std::nullopt;
        }
        if (record->kind == TraceKind::Header) {
            // A repeated header is passed over: the first one's values stand, and the repeat does
            // not enter the records.
            if (headerSeen)
                continue;
            headerSeen = true;
            trace.header = record->header;
            if (trace.header.version < 1 || trace.header.version > traceFormatVersion) {
                *error = QStringLiteral("line %1: trace format version %2; this reader knows versions 1 to %3")
                             .arg(number).arg(trace.header.version).arg(traceFormatVersion);
                return std::nullopt;
            }
            continue;
        }
        trace.records << *record;
    }
    // Reached when the device held nothing but blank lines, or no lines at all.
    if (!headerSeen) {
        *error = QStringLiteral("the trace is empty");
        return std::nullopt;
    }
    return trace;
}

std::optional<Trace> readTraceFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    std::optional<Trace> trace = readTrace(file, error);
    if (!trace)
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return trace;
}

QString fileSha256(const QString &path)
{
    // Only a regular file has an end: a named pipe waits for a writer, a device may never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the file to its end and returns false if it cannot. An empty file still has a
    // digest of 64 hex digits, so an empty return means only that no hash could be taken.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}
