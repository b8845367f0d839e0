// SPDX-License-Identifier: MIT
// Where a part of the run reports what it does, as it happens: the run's collector.
#pragma once

#include "CaseResult.h"
#include "IsolatedController.h"

#include <QString>
#include <QStringList>

#include <chrono>

class HostOutput;
struct CallSeen;

enum class CallKind {
    Contract,   // a member of the contract, held to the time bound
    Dialog,     // a dialog, which waits for a person: no bound
};

class GroupSink
{
public:
    virtual ~GroupSink() = default;
    // The calls that follow belong to this case: a crash or hang among them fails it.
    virtual void caseBegins(const QString &name) = 0;
    virtual void callEnds(const QString &call, CallKind kind, std::chrono::microseconds took) = 0;
    // The call a sink threw CallSeen for out of callEnds, with a cheap call timed right after it.
    // The part goes on: a case cut short would leave what it changed in the controller unrestored.
    virtual void callSeen(const CallSeen &seen) { (void)seen; }
    virtual void caseDone(const CaseResult &result) = 0;
    // The games that started and stopped as they should: a later part may run one of them.
    virtual void gamesRan(const QStringList &games) = 0;
    virtual void sessionEnded(const HostShutdown &end) = 0;
    // Where the part's hosts write their output, until nullptr: the calls' cases are charged with it.
    virtual void attachOutput(HostOutput *output) = 0;
    // No controller could be created at all.
    virtual void loadFailed(const QString &description) = 0;
    // The controller went away during the part (crashed, hung, was ended); the part is over.
    virtual void controllerLost(const QString &description) = 0;
    // Before controllerLost, when the controller's host crashed: its id, core and backtrace.
    virtual void crashReported(const QString &details) { (void)details; }
    // The run's time limit passed during the part: its cases not decided yet were not run. A sink
    // with no cases to report has nothing to do.
    virtual void timeLimitReached() {}
};

// Told everything and keeping none of it: for calls judged where they are made.
class QuietSink : public GroupSink
{
public:
    void caseBegins(const QString &) override {}
    void callEnds(const QString &, CallKind, std::chrono::microseconds) override {}
    void caseDone(const CaseResult &) override {}
    void gamesRan(const QStringList &) override {}
    void sessionEnded(const HostShutdown &) override {}
    void attachOutput(HostOutput *) override {}
    void loadFailed(const QString &) override {}
    void controllerLost(const QString &) override {}
};
