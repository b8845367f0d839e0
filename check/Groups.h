// SPDX-License-Identifier: MIT
// The checks, in the parts of the run that each get a controller of their own: a crash or a
// hang ends only its part, and the next part starts afresh.
#pragma once

#include "IsolatedController.h"
#include "GroupSink.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

enum class Group { Probe, States, Games, Stress, Lifetime, Dialogs };

struct GroupPlan
{
    Group group;
    QString name;       // as the reports name the part
    QStringList cases;  // the cases the part decides, in order
};

// Every part, in the order they run.
const QList<GroupPlan> &groupPlans();
const GroupPlan &planOf(Group group);

// Every case, in the order the reports list them, and what each checks.
QStringList caseNames();
QString caseTitle(const QString &name);

// A call that has not returned after this long has hung (the dialogs, which wait for a person, excepted).
constexpr std::chrono::milliseconds hangLimit{5000};
// How long the controller may take to be destroyed.
constexpr std::chrono::milliseconds destroyLimit{2000};

struct GroupSettings
{
    int games = -1;      // how many of the listed games to run; -1 all
    bool allowNoStart = false;
    QString gameToRun;   // stress: a game to run; lifetime: a game to leave running when the controller is released
    QDeadlineTimer deadline = QDeadlineTimer::Forever;  // the run's time limit: no call after it
};

// Runs one part with a fresh controller in a host of its own, started with host (whose call
// timeout the part sets), reporting to sink.
void runGroup(Group group, const IsolationOptions &host, const GroupSettings &settings, GroupSink &sink);
