// The lines a child process running one part sends its parent: one JSON object a line, written
// the moment it happens, so that a crash loses nothing that came before it.
#pragma once

#include "GroupSink.h"

#include <QByteArray>

// Writes every report as a line to a file descriptor.
class ChildProtocolWriter : public GroupSink
{
public:
    explicit ChildProtocolWriter(int fd) : fd_(fd) {}

    void caseBegins(const QString &name) override;
    void callBegins(const QString &call, CallKind kind) override;
    void callEnds(const QString &call, CallKind kind, std::chrono::microseconds took) override;
    void caseDone(const CaseResult &result) override;
    void gamesRan(const QStringList &games) override;
    void sessionEnded(const SessionEnd &end) override;
    void loadFailed(const QString &description) override;
    void controllerLost(const QString &description) override;

private:
    void send(const QJsonObject &message);

    const int fd_;
};

// Hands one line on to sink; false when it is not one of the protocol's.
bool dispatchChildLine(const QByteArray &line, GroupSink &sink);
