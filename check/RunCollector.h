// SPDX-License-Identifier: MIT
// Gathers what every part of the run reported, and judges the cases that span the parts: the
// time bound over every call, and how every part's controller ended.
#pragma once

#include "Groups.h"
#include "PartRetiming.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

class RunCollector : public GroupSink
{
public:
    // timeLimit: the run's, named when it cuts the run short.
    RunCollector(std::chrono::milliseconds slowBound, bool dialogsAsked, bool exploreAsked, std::chrono::seconds timeLimit);

    void beginGroup(const GroupPlan &plan);
    void endGroup();
    // Measures again what was over its bound, in fresh runs of its part, so that only a slowness
    // that repeats fails its case.
    void timeAgain(const PartRunner &run, QDeadlineTimer deadline);

    const QStringList &gamesRan() const { return gamesRan_; }
    const std::optional<QString> &loadFailure() const { return loadFailure_; }
    bool cutShort() const { return cutShort_; }
    // Every case, in the reports' order.
    QList<CaseResult> results() const;

    void caseBegins(const QString &name) override;
    void callEnds(const QString &call, CallKind kind, std::chrono::microseconds took) override;
    void caseDone(const CaseResult &result) override;
    void gamesRan(const QStringList &games) override;
    void sessionEnded(const HostShutdown &end) override;
    void attachOutput(HostOutput *output) override;
    void loadFailed(const QString &description) override;
    void controllerLost(const QString &description) override;
    void crashReported(const QString &details) override { crashDetails_ = details; }
    void timeLimitReached() override;

private:
    struct Ending
    {
        Group group;
        QString name;
        HostShutdown end;
        std::optional<Retimed> retimed;  // when it was over its bound
    };
    struct TimedCall
    {
        QString call;
        std::chrono::microseconds took;
        Group group = Group::Probe;
        int occurrence = 0;  // of the same call in its part, from 0
        std::optional<Retimed> retimed;
    };

    void failUnreported(const QString &description);
    // Decides each case of the current part that has not been reported.
    void decideUnreported(const std::function<void(CaseResult &)> &decide);
    QString notRun() const;
    // Adds the time since the last charge to the current case.
    void chargeCaseTime();
    void timeCallsAgain(const PartRunner &run, QDeadlineTimer deadline);
    void timeDestructionsAgain(const PartRunner &run, QDeadlineTimer deadline);
    CaseResult timing() const;
    static void failOnSanitizerReport(CaseResult &result);
    CaseResult lifetime() const;

    const std::chrono::milliseconds slowBound_;
    const bool dialogsAsked_;
    const bool exploreAsked_;
    const std::chrono::seconds timeLimit_;
    bool cutShort_ = false;  // the time limit passed before every case was decided
    std::optional<GroupPlan> group_;
    QString currentCase_;
    QElapsedTimer caseClock_;
    QHash<QString, double> caseSeconds_;
    HostOutput *output_ = nullptr;
    QHash<QString, QString> caseOutput_, caseErrors_;
    bool everCreated_ = false;   // some part had a controller: the plugin does load
    std::optional<HostShutdown> groupEnd_;
    QHash<QString, CaseResult> reported_;
    QHash<QString, int> callsInPart_;  // how many times each call was made in the current part
    QList<TimedCall> slowCalls_;
    int timedCalls_ = 0;
    std::optional<TimedCall> slowest_;
    QList<Ending> endings_;
    QStringList gamesRan_;
    std::optional<QString> loadFailure_;
    QString crashDetails_;  // of the crash the next lost controller tells of
};
