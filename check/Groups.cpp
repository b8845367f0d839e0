// SPDX-License-Identifier: MIT
#include "Groups.h"

#include "Checks.h"
#include "EventWatch.h"
#include "HostOutput.h"

namespace {

// One row of the case table. The name is the key that caseTitle() looks up, so it must match the
// text the parts pass to beginCase() and list in groupPlans().
struct CaseInfo
{
    const char *name;
    const char *title;
};

// In the order the reports list them.
const CaseInfo cases[] = {
    {"reads", "Every read answers, or fails only with ControllerError"},
    {"settings", "Each yes/no and numeric setting written reads back"},
    {"game-list", "GameList(\"\") has an accepted shape; its names are non-empty, unique, and the same when asked again"},
    {"states", "Every member answers, or fails with ControllerError, in every state, with ordinary and edge arguments"},
    {"games", "Each game selects, checks its ROM set, starts or says why not, and runs its switches, pause and "
              "mechanism"},
    {"stop", "StopEmulation returns, no event arrives after it, and a second one is harmless"},
    {"events", "Every event the controller raised in its host arrives once, in the order raised"},
    {"stress", "A second controller in the same process works; switch storms, quick pause and resume, and a stop "
               "amid a storm leave it answering, with no event after the stop"},
    {"timing", "Every call but the dialogs returns within the time bound"},
    {"lifetime", "The controller is destroyed within 2 s, no event arrives after that, no process it started runs "
                 "on, its process exits cleanly, and it writes nothing in the working folder"},
    {"dialogs", "The options, paths and about dialogs open and return"},
    {"explore", "Random call sequences keep the contract's model; a failing one is shrunk to the shortest"},
};

// Leaves a game running, as the bench does when its window closes, and releases the controller.
void leaveRunning(Probe &probe, const QString &game)
{
    // With no game to run, the controller is released without one ever having been started.
    if (game.isEmpty())
        return;
    kaleidon::Controller &controller = probe.controller();
    // The answer is not looked at: whether the start succeeds decides alone if there is a running
    // game to wait for. Nothing here fails a case.
    probe.call(QStringLiteral("SetSelectedGame(\"%1\")").arg(game), [&] { controller.SetSelectedGame(game); });
    if (probe.call(QStringLiteral("StartEmulation(0, 99)"), [&] { controller.StartEmulation(0, 99); }).ok())
        serveEventsFor(200);
}

void runCases(Group group, Probe &probe, ControllerProxy &proxy, const EventWatch &watch, const GroupSettings &settings,
              GroupSink &sink)
{
    // If the check throws because the controller was lost or the time ran out, caseDone() is
    // skipped and the exception goes on to runGroupOn(), so the sink sees a case that began but
    // was never decided.
    const auto single = [&](const char *name, void (*check)(Probe &, CaseResult &)) {
        CaseResult result = beginCase(sink, QString::fromLatin1(name));
        check(probe, result);
        sink.caseDone(result);
    };
    switch (group) {
    case Group::Probe:
        single("reads", checkReads);
        single("settings", checkSettings);
        single("game-list", checkGameList);
        return;
    case Group::Games: {
        GameRuns runs;
        // The games and stop cases take turns for each game, so the three results are complete
        // only when checkGames() returns, and are handed over together after that.
        checkGames(probe, watch, sink, {settings.games, settings.allowNoStart}, runs);
        for (const CaseResult *result : {&runs.games, &runs.stop, &runs.events})
            sink.caseDone(*result);
        sink.gamesRan(runs.ran);
        return;
    }
    case Group::States:
        break;  // runs its own controllers
    case Group::Stress: {
        CaseResult result = beginCase(sink, QStringLiteral("stress"));
        checkStress(probe, proxy, watch, settings.gameToRun, result);
        sink.caseDone(result);
        return;
    }
    case Group::Lifetime:
        // The collector judges the case from how every part's controller ended.
        sink.caseBegins(QStringLiteral("lifetime"));
        // Returns without StopEmulation(), so a game that started is still running when
        // runGroupOn() calls shutdown().
        leaveRunning(probe, settings.gameToRun);
        return;
    case Group::Dialogs:
        single("dialogs", checkDialogs);
        return;
    }
}

// Starts the part's controller; null when there is none, which the sink has been told.
std::unique_ptr<ControllerProxy> startController(Group group, IsolationOptions host, GroupSink &sink)
{
    // The dialogs wait for a person: only they may take as long as they like.
    host.callTimeout = group == Group::Dialogs ? std::chrono::milliseconds(0) : hangLimit;
    try {
        return startIsolatedController(host);
    } catch (const kaleidon::ControllerError &error) {
        // A failure without a description is reported by its code, so the sink gets a text either
        // way.
        sink.loadFailed(error.description().isEmpty() ? QStringLiteral("failed with code %1").arg(error.code())
                                                      : error.description());
        return nullptr;
    }
}

void runGroupOn(Group group, const IsolationOptions &host, const GroupSettings &settings, GroupSink &sink)
{
    // Handled before startController(), since checkStates() starts its controllers itself from
    // these options. That is why the call timeout, which startController() sets for the other
    // parts, is set here as well.
    if (group == Group::States) {
        CaseResult result = beginCase(sink, QStringLiteral("states"));
        IsolationOptions bounded = host;
        bounded.callTimeout = hangLimit;
        try {
            checkStates(bounded, sink, result, settings.deadline);
        } catch (const TimeLimitReached &) {
            sink.timeLimitReached();
            return;
        }
        sink.caseDone(result);
        return;
    }
    std::unique_ptr<ControllerProxy> controller = startController(group, host, sink);
    if (!controller)
        return;
    // Outlives the controller: its connections must not go while the controller may still raise events.
    EventWatch watch(*controller);
    Probe probe(*controller, sink, settings.deadline);
    try {
        // Both exceptions can come from deep inside a check. Each handler tells the sink why the
        // part ended and returns, so sessionEnded() is reached only when runCases() returned
        // normally.
        runCases(group, probe, *controller, watch, settings, sink);
    } catch (const ControllerLost &lost) {
        if (!controller->crashDetails().isEmpty())
            sink.crashReported(controller->crashDetails());
        // Named with its arguments too, as the description names only the member.
        const bool aCall = lost.call.contains(QLatin1Char('('));
        // A parenthesis marks a text that is a call with its arguments. For example, "SetSwitch(5,
        // 1)" is added after the description, while a text without one leaves the description
        // alone.
        sink.controllerLost(aCall ? QStringLiteral("%1 (the call: %2)").arg(lost.description, lost.call) : lost.description);
        return;
    } catch (const TimeLimitReached &) {
        sink.timeLimitReached();
        return;
    }
    // The shutdown runs first, and its outcome is what the sink receives.
    sink.sessionEnded(controller->shutdown());
}

}  // namespace

// The list is built on the first call and kept, so references into it, such as those planOf()
// returns, stay valid afterwards.
const QList<GroupPlan> &groupPlans()
{
    static const QList<GroupPlan> plans = {
        {Group::Probe, QStringLiteral("probe"), {QStringLiteral("reads"), QStringLiteral("settings"),
                                                 QStringLiteral("game-list")}},
        {Group::States, QStringLiteral("states"), {QStringLiteral("states")}},
        {Group::Games, QStringLiteral("games"), {QStringLiteral("games"), QStringLiteral("stop"),
                                                 QStringLiteral("events")}},
        {Group::Stress, QStringLiteral("stress"), {QStringLiteral("stress")}},
        {Group::Lifetime, QStringLiteral("lifetime"), {QStringLiteral("lifetime")}},
        {Group::Dialogs, QStringLiteral("dialogs"), {QStringLiteral("dialogs")}},
    };
    return plans;
}

// A group missing from the plans gets the first one, Probe, without any error, so a new Group
// value needs its entry in groupPlans() too.
const GroupPlan &planOf(Group group)
{
    for (const GroupPlan &plan : groupPlans())
        if (plan.group == group)
            return plan;
    return groupPlans().first();
}

// Read from the case table and not from the plans: "timing" and "explore" are in the table
// although no part lists them.
QStringList caseNames()
{
    QStringList names;
    for (const CaseInfo &info : cases)
        names << QString::fromLatin1(info.name);
    return names;
}

// A name that is not in the table comes back unchanged, so the caller still has something to show.
QString caseTitle(const QString &name)
{
    for (const CaseInfo &info : cases)
        if (name == QLatin1String(info.name))
            return QString::fromUtf8(info.title);
    return name;
}

// Works on a copy of the options, because routing the output changes them. The output object is
// local: it must outlast the hosts that write to it, which runGroupOn() ensures by releasing its
// controller before it returns, and the sink must let go of it before this function ends.
void runGroup(Group group, const IsolationOptions &options, const GroupSettings &settings, GroupSink &sink)
{
    HostOutput output;
    IsolationOptions host = options;
    output.routeInto(host);
    sink.attachOutput(&output);
    runGroupOn(group, host, settings, sink);
    sink.attachOutput(nullptr);
}
