/*
 * Holds both ends of the line protocol between a checking child and its parent. The writer turns
 * each GroupSink report into a JSON object whose "type" names the report, and dispatchChildLine()
 * turns such a line back into the same call on the parent's sink. The two halves agree on keys and
 * units by their literals alone, so a key changed in one must be changed in the other.
 */
#include "ChildProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cerrno>

namespace {

const QString kType = QStringLiteral("type");

int kindNumber(CallKind kind)
{
    return static_cast<int>(kind);
}

// A number that is neither Dialog's nor Lifecycle's is taken as Contract, so no CallKind is ever
// made by casting what came over the wire.
CallKind kindOf(const QJsonObject &message)
{
    const int number = message.value(QLatin1String("kind")).toInt();
    return number == kindNumber(CallKind::Dialog) ? CallKind::Dialog
         : number == kindNumber(CallKind::Lifecycle) ? CallKind::Lifecycle
                                                     : CallKind::Contract;
}

}  // namespace

void ChildProtocolWriter::send(const QJsonObject &message)
{
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one
    // and marks the end of the message.
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        // write() may take only part of the line, so each turn goes on from what was written so
        // far.
        const ssize_t n = ::write(fd_, line.constData() + written, static_cast<size_t>(line.size() - written));
        // A signal came before any byte was taken: the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the parent is gone: nobody is left to tell
        written += n;
    }
}

void ChildProtocolWriter::caseBegins(const QString &name)
{
    send({{kType, QStringLiteral("caseBegins")}, {QStringLiteral("name"), name}});
}

void ChildProtocolWriter::callBegins(const QString &call, CallKind kind)
{
    send({{kType, QStringLiteral("callBegins")}, {QStringLiteral("call"), call}, {QStringLiteral("kind"), kindNumber(kind)}});
}

void ChildProtocolWriter::callEnds(const QString &call, CallKind kind, std::chrono::microseconds took)
{
    send({{kType, QStringLiteral("callEnds")}, {QStringLiteral("call"), call}, {QStringLiteral("kind"), kindNumber(kind)},
          {QStringLiteral("us"), static_cast<qint64>(took.count())}});
}

void ChildProtocolWriter::caseDone(const CaseResult &result)
{
    send({{kType, QStringLiteral("caseDone")}, {QStringLiteral("case"), toJson(result)}});
}

void ChildProtocolWriter::gamesRan(const QStringList &games)
{
    send({{kType, QStringLiteral("gamesRan")}, {QStringLiteral("games"), QJsonArray::fromStringList(games)}});
}

void ChildProtocolWriter::sessionEnded(const SessionEnd &end)
{
    // exitedCleanly and how are left out, since the child cannot tell how its own process will
    // end; the parent passes that to endGroup().
    send({{kType, QStringLiteral("sessionEnded")},
          {QStringLiteral("destroyMs"), static_cast<qint64>(end.destroyTook.count())},
          {QStringLiteral("eventsAfterDestruction"), end.eventsAfterDestruction}});
}

void ChildProtocolWriter::loadFailed(const QString &description)
{
    send({{kType, QStringLiteral("loadFailed")}, {QStringLiteral("description"), description}});
}

void ChildProtocolWriter::controllerLost(const QString &description)
{
    send({{kType, QStringLiteral("controllerLost")}, {QStringLiteral("description"), description}});
}

bool dispatchChildLine(const QByteArray &line, GroupSink &sink)
{
    // Text that is no JSON object parses to an empty one, whose empty type matches no branch: the
    // result is false and the sink is not called.
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    const QString type = message.value(kType).toString();
    const auto text = [&](const char *key) { return message.value(QLatin1String(key)).toString(); };
    if (type == u"caseBegins") {
        sink.caseBegins(text("name"));
    } else if (type == u"callBegins") {
        sink.callBegins(text("call"), kindOf(message));
    } else if (type == u"callEnds") {
        // Microseconds here, but milliseconds for destroyMs below, as the writer sends them.
        sink.callEnds(text("call"), kindOf(message),
                      std::chrono::microseconds(message.value(QLatin1String("us")).toInteger()));
    } else if (type == u"caseDone") {
        sink.caseDone(caseResultFromJson(message.value(QLatin1String("case")).toObject()));
    } else if (type == u"gamesRan") {
        QStringList games;
        for (const QJsonValue &game : message.value(QLatin1String("games")).toArray())
            games << game.toString();
        sink.gamesRan(games);
    } else if (type == u"sessionEnded") {
        SessionEnd end;
        end.destroyTook = std::chrono::milliseconds(message.value(QLatin1String("destroyMs")).toInteger());
        end.eventsAfterDestruction = message.value(QLatin1String("eventsAfterDestruction")).toInt();
        sink.sessionEnded(end);
    } else if (type == u"loadFailed") {
        sink.loadFailed(text("description"));
    } else if (type == u"controllerLost") {
        sink.controllerLost(text("description"));
    } else {
        return false;
    }
    return true;
}
