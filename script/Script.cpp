// SPDX-License-Identifier: MIT
#include "Script.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace script {

namespace {

// Turns scripts into JSON lines and back, and words their steps for people. Parsing goes line by
// line: the first non-blank line becomes the header, the later ones steps, and the field readers
// throw a Refusal that parse() catches and returns as an error with the line number. Writing runs
// the other way, building an ordered list of fields for each line and handing it to jsonLine().
// Reading and writing share one table of step names, so a step's name is spelled in one place.
struct KindName
{
    Step::Kind kind;
    const char *name;
};

// The "do" of each step; a quiet wait is a "wait" with "quietMs".
constexpr KindName kindNames[] = {
    {Step::Select, "select"},   {Step::Start, "start"},         {Step::Stop, "stop"},
    {Step::Pause, "pause"},     {Step::Resume, "resume"},       {Step::SetSwitch, "switch"},
    {Step::ReadSwitch, "readSwitch"}, {Step::Setting, "setting"}, {Step::ReadMech, "readMech"},
    {Step::Wait, "wait"},       {Step::Restart, "restart"},
};

// WaitQuiet has no entry in the table and ends at the fallback, since in a file it is told from a
// plain wait by its fields alone. Another kind left out of the table would be written as a wait
// too, and would not be known when read.
const char *kindName(Step::Kind kind)
{
    for (const KindName &entry : kindNames)
        if (entry.kind == kind)
            return entry.name;
    return "wait";
}

// The one setting whose value is a text. Reading, writing and describing a step compare with it to
// choose between the step's text and its number.
const QString textSetting = QStringLiteral("InfoLine");

// A step line that cannot be read, with why.
struct Refusal
{
    QString why;
};

// Reads a required field: a missing one is no number and is refused like a wrong one, so callers
// with an optional field test contains() first. The bounds are inclusive and default to the whole
// range of qint32, which makes the final cast lossless.
qint32 integer(const QJsonObject &object, const char *key, qint64 low = std::numeric_limits<qint32>::min(),
               qint64 high = std::numeric_limits<qint32>::max())
{
    const QJsonValue value = object.value(QLatin1String(key));
    const double number = value.toDouble(0.5);
    // JSON numbers arrive as doubles, so wholeness is tested by a round trip through an integer:
    // 12.5 becomes 12, which differs, and is refused, while 12.0 passes as 12.
    if (!value.isDouble() || number != double(qint64(number)) || number < double(low) || number > double(high))
        throw Refusal{QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(low).arg(high)};
    return qint32(number);
}

// Refuses a missing field as well as one of another type, but lets an empty text through, which a
// select step uses for no game.
QString text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw Refusal{QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key))};
    return value.toString();
}

// Fields the step's kind does not use are ignored, and members that are not read keep their
// defaults from Step.
Step readStep(const QJsonObject &object)
{
    const QString kind = object.value(QStringLiteral("do")).toString();
    Step step;
    bool known = false;
    for (const KindName &entry : kindNames)
        if (kind == QLatin1String(entry.name)) {
            step.kind = entry.kind;
            known = true;
        }
    if (!known)
        throw Refusal{QStringLiteral("unknown step \"%1\"").arg(kind)};
    // Read before the switch because a step of any kind may carry it. Without the field the
    // optional stays unset, which differs from a value of 0.
    if (object.contains(QStringLiteral("nextAfterMs")))
        step.nextAfterMs = integer(object, "nextAfterMs", 0, 600000);
    switch (step.kind) {
    case Step::Select:
        step.text = text(object, "game");
        break;
    case Step::Start:
        // Optional: a start without it keeps 0.
        if (object.contains(QStringLiteral("mechanics")))
            step.mechanics = integer(object, "mechanics");
        break;
    case Step::SetSwitch:
        step.number = integer(object, "number");
        // Checked by type first, because toBool() would quietly turn a missing field or a number
        // into false, an opened switch.
        if (!object.value(QStringLiteral("closed")).isBool())
            throw Refusal{QStringLiteral("\"closed\" must be true or false")};
        step.closed = object.value(QStringLiteral("closed")).toBool();
        break;
    case Step::ReadSwitch:
    case Step::ReadMech:
        step.number = integer(object, "number");
        break;
    case Step::Setting:
        step.setting = text(object, "name");
        if (!settingNames().contains(step.setting))
            throw Refusal{QStringLiteral("no setting \"%1\"; one of %2").arg(step.setting, settingNames().join(QStringLiteral(", ")))};
        if (step.setting == textSetting)
            step.text = text(object, "value");
        else
            step.number = integer(object, "value");
        break;
    case Step::Wait:
        // The table yields only Wait, so the kind is changed here once the field shows a quiet
        // wait. Both of its fields are then required, and the limit may not be below the quiet
        // time: with "quietMs" 300, "limitMs" must be from 300 to 600000.
        if (object.contains(QStringLiteral("quietMs"))) {
            step.kind = Step::WaitQuiet;
            step.ms = integer(object, "quietMs", 1, 600000);
            step.limitMs = integer(object, "limitMs", step.ms, 600000);
        } else {
            step.ms = integer(object, "ms", 0, 600000);
        }
        break;
    // These kinds have no fields of their own to read. WaitQuiet is listed to complete the switch,
    // as the table never yields it.
    case Step::Stop:
    case Step::Pause:
    case Step::Resume:
    case Step::WaitQuiet:
    case Step::Restart:
        break;
    }
    return step;
}

Header readHeader(const QJsonObject &object)
{
    if (!object.contains(QStringLiteral("kaleidonScript")))
        throw Refusal{QStringLiteral("the first line is no script header: it has no \"kaleidonScript\"")};
    const int version = integer(object, "kaleidonScript", 1);
    // integer() has already refused anything below 1, so while the format's version is 1 a
    // different number here can only be a higher one.
    if (version != formatVersion)
        throw Refusal{QStringLiteral("script format %1 is newer than this program's, %2").arg(version).arg(formatVersion)};
    Header header;
    if (object.contains(QStringLiteral("programId")))
        header.programId = text(object, "programId");
    if (object.contains(QStringLiteral("game")))
        header.game = text(object, "game");
    for (const QJsonValue &number : object.value(QStringLiteral("ignoreSolenoids")).toArray()) {
        if (!number.isDouble())
            throw Refusal{QStringLiteral("\"ignoreSolenoids\" must list solenoid numbers")};
        header.ignoredSolenoids << qint32(number.toInt());
    }
    if (object.contains(QStringLiteral("settleMs")))
        header.settleMs = integer(object, "settleMs", 1, 600000);
    // Read after "settleMs", whose value is the lowest limit accepted here.
    if (object.contains(QStringLiteral("settleLimitMs")))
        header.settleLimitMs = integer(object, "settleLimitMs", header.settleMs, 600000);
    return header;
}

}  // namespace

QByteArray jsonLine(const JsonFields &fields)
{
    QByteArray text = "{";
    // A QJsonObject sorts its keys, so one object holding all the fields would lose the order
    // given. Each field is instead written as an object of its own, which leaves quoting and
    // escaping to Qt, and its outer braces are cut off: {"ms":5} gives "ms":5. A text longer than
    // the opening brace means that a field came before and a comma is due.
    for (const auto &[key, value] : fields) {
        if (text.size() > 1)
            text += ',';
        const QByteArray field = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
        text += field.mid(1, field.size() - 2);
    }
    return text + "}\n";
}

// The list is built on the first call and lives as long as the program, so the reference stays
// valid. readStep() refuses a setting that is not in it.
const QList<QString> &settingNames()
{
    static const QList<QString> names = {
        QStringLiteral("KeyboardEnabled"), QStringLiteral("TitleShown"), QStringLiteral("FrameShown"),
        QStringLiteral("DmdOnly"),         QStringLiteral("DoubleSized"), QStringLiteral("BorderX"),
        QStringLiteral("BorderY"),         QStringLiteral("WindowX"),     QStringLiteral("WindowY"),
        QStringLiteral("MechanicsHandling"), textSetting,
    };
    return names;
}

QString Step::describe() const
{
    switch (kind) {
    case Select:
        return text.isEmpty() ? QStringLiteral("select no game") : QStringLiteral("select \"%1\"").arg(text);
    case Start:
        return QStringLiteral("start");
    case Stop:
        return QStringLiteral("stop");
    case Pause:
        return QStringLiteral("pause");
    case Resume:
        return QStringLiteral("resume");
    case SetSwitch:
        return QStringLiteral("switch %1 %2").arg(number).arg(closed ? QStringLiteral("closed") : QStringLiteral("opened"));
    case ReadSwitch:
        return QStringLiteral("read switch %1").arg(number);
    case Setting:
        // Name and text go in through a single arg() call, so a %1 or %2 inside the text stays as
        // it is instead of being replaced in turn.
        return setting == textSetting ? QStringLiteral("%1 = \"%2\"").arg(setting, text)
                                      : QStringLiteral("%1 = %2").arg(setting).arg(number);
    case ReadMech:
        return QStringLiteral("read mech %1").arg(number);
    case Wait:
        return QStringLiteral("wait %1 ms").arg(ms);
    case WaitQuiet:
        return QStringLiteral("wait until quiet for %1 ms (at most %2 ms)").arg(ms).arg(limitMs);
    case Restart:
        return QStringLiteral("restart the controller");
    }
    return {};
}

// Stops at the first line that fails and returns no script then, not the steps read so far. A
// header without steps is a valid script.
ParseResult parse(const QByteArray &text)
{
    std::optional<Header> header;
    QList<Step> steps;
    int lineNumber = 0;
    for (const QByteArray &raw : text.split('\n')) {
        ++lineNumber;
        const QByteArray trimmed = raw.trimmed();
        if (trimmed.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
        const QString where = QStringLiteral("line %1: ").arg(lineNumber);
        // Valid JSON that is no object, such as [1], leaves no parse error to quote, hence the
        // second message.
        if (!document.isObject())
            return {std::nullopt, where + (error.error != QJsonParseError::NoError ? error.errorString()
                                                                                   : QStringLiteral("not a JSON object"))};
        try {
            // Until a header is read, a line can only be a header, so a step on the first line is
            // refused for lacking the header's field.
            if (!header)
                header = readHeader(document.object());
            else
                steps << readStep(document.object());
        } catch (const Refusal &refusal) {
            return {std::nullopt, where + refusal.why};
        }
    }
    if (!header)
        return {std::nullopt, QStringLiteral("the script is empty: it has no header line")};
    return {Script{*header, steps}, {}};
}

QByteArray headerLine(const Header &header)
{
    QJsonArray ignored;
    for (const qint32 number : header.ignoredSolenoids)
        ignored << number;
    JsonFields fields{{QStringLiteral("kaleidonScript"), formatVersion}, {QStringLiteral("programId"), header.programId}};
    // An empty game is left out, and readHeader() then leaves it empty. The other fields are
    // written even when they hold their defaults.
    if (!header.game.isEmpty())
        fields.append({QStringLiteral("game"), header.game});
    fields.append({{QStringLiteral("ignoreSolenoids"), ignored},
                   {QStringLiteral("settleMs"), header.settleMs},
                   {QStringLiteral("settleLimitMs"), header.settleLimitMs}});
    return jsonLine(fields);
}

// Writes the fields readStep() looks for under the same kind, so a field added to one must be
// added to the other.
QByteArray stepLine(const Step &step)
{
    JsonFields fields{{QStringLiteral("do"), QLatin1String(kindName(step.kind))}};
    switch (step.kind) {
    case Step::Select:
        fields.append({QStringLiteral("game"), step.text});
        break;
    case Step::Start:
        fields.append({QStringLiteral("mechanics"), step.mechanics});
        break;
    case Step::SetSwitch:
        fields.append({{QStringLiteral("number"), step.number}, {QStringLiteral("closed"), step.closed}});
        break;
    case Step::ReadSwitch:
    case Step::ReadMech:
        fields.append({QStringLiteral("number"), step.number});
        break;
    case Step::Setting:
        fields.append({QStringLiteral("name"), step.setting});
        fields.append({QStringLiteral("value"), step.setting == textSetting ? QJsonValue(step.text) : QJsonValue(step.number)});
        break;
    case Step::Wait:
        fields.append({QStringLiteral("ms"), step.ms});
        break;
    case Step::WaitQuiet:
        fields.append({{QStringLiteral("quietMs"), step.ms}, {QStringLiteral("limitMs"), step.limitMs}});
        break;
    case Step::Stop:
    case Step::Pause:
    case Step::Resume:
    case Step::Restart:
        break;
    }
    // Tests whether a value is set, not whether it is zero, so a delay of 0 is written and
    // survives reading back.
    if (step.nextAfterMs)
        fields.append({QStringLiteral("nextAfterMs"), *step.nextAfterMs});
    return jsonLine(fields);
}

QByteArray toJsonLines(const Script &script)
{
    QByteArray text = headerLine(script.header);
    for (const Step &step : script.steps)
        text += stepLine(step);
    return text;
}

}  // namespace script
