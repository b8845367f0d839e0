// Where a part of the run reports what it does: straight to the run's collector, or, in a
// child process, down a pipe to the collector in the parent.
#pragma once

#include "CaseResult.h"
#include "ControllerSource.h"

#include <QString>
#include <QStringList>

#include <chrono>

enum class CallKind {
    Contract,   // a member of the contract, held to the time bound
    Dialog,     // a dialog, which waits for a person: no bound
    Lifecycle,  // creating or destroying the controller, which have bounds of their own
};

class GroupSink
{
public:
    virtual ~GroupSink() = default;
    // The calls that follow belong to this case: a crash or hang among them fails it.
    virtual void caseBegins(const QString &name) = 0;
    virtual void callBegins(const QString &call, CallKind kind) = 0;
    virtual void callEnds(const QString &call, CallKind kind, std::chrono::microseconds took) = 0;
    virtual void caseDone(const CaseResult &result) = 0;
    // The games that started and stopped as they should: a later part may run one of them.
    virtual void gamesRan(const QStringList &games) = 0;
    virtual void sessionEnded(const SessionEnd &end) = 0;
    // No controller could be created at all.
    virtual void loadFailed(const QString &description) = 0;
    // The controller went away during the part (crashed, hung, was ended); the part is over.
    virtual void controllerLost(const QString &description) = 0;
};
