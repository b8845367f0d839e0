// SPDX-License-Identifier: MIT
#include "SequenceRun.h"

#include "EventWatch.h"
#include "Probe.h"
#include "Retiming.h"

#include <QHash>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <memory>

#include <variant>

using kaleidon::Controller;

namespace {

// What the contract lets a caller expect from what it did so far.
struct Model
{
    bool running = false;
    bool paused = false;
    int stoppedAt = -1;              // the step whose StopEmulation returned, while no game runs since
    QHash<qint32, qint32> switches;  // set and not forgotten: number -> state
    QHash<int, qint32> settings;     // written: index into settingMembers() -> value
    QHash<qint32, int> switchSetAt;  // the step that set it
    QHash<int, int> settingSetAt;

    QString state() const
    {
        if (!running)
            return stoppedAt >= 0 ? QStringLiteral("stopped") : QStringLiteral("no game running");
        return paused ? QStringLiteral("a game paused") : QStringLiteral("a game running");
    }
};

const QString onlyControllerError = QStringLiteral("only ControllerError escapes");

// Carries out one step and judges its answer.
class StepRunner
{
public:
    StepRunner(Probe &probe, const CallSequence &sequence, Model &model)
        : probe_(probe), controller_(probe.controller()), sequence_(sequence), model_(model)
    {
    }

    // Makes the call for step index, counted from 0, and returns the breach its answer shows, if
    // any. It sets index_ and text_ first because the helpers put them in their findings.
    // ControllerLost is not caught here but passes on to judgeSequence or playSequence.
    std::optional<Breach> run(int index)
    {
        index_ = index;
        const Step &step = sequence_.steps.at(index);
        text_ = sequence_.callText(step);
        switch (step.action) {
        case Action::SelectGame: {
            const QString game = sequence_.games.value(step.slot);
            return judge(probe_.call(text_, [&] { controller_.SetSelectedGame(game); }));
        }
        case Action::Start:
            return started(probe_.call(text_, [&] { controller_.StartEmulation(0, 99); }));
        case Action::Stop:
            return stopped(probe_.call(text_, [&] { controller_.StopEmulation(); }));
        case Action::Pause:
        case Action::Resume:
            return paused(step.action == Action::Pause);
        case Action::SetSwitch:
            return setSwitch(sequence_.switches.value(step.slot), step.value);
        case Action::GetSwitch:
            return getSwitch(sequence_.switches.value(step.slot));
        case Action::WriteSetting:
            return writeSetting(sequence_.settings.value(step.slot), step.value);
        case Action::ReadSetting:
            return readSetting(sequence_.settings.value(step.slot));
        case Action::MechValue:
            return judge(probe_.call(text_, [&] { return controller_.MechValue(step.value); }));
        case Action::CheckRomSet:
            return judge(probe_.call(text_, [&] { return controller_.CheckRomSet(0, 0); }));
        case Action::GameList:
            return judge(probe_.call(text_, [&] { return controller_.GameList(QString()); }));
        case Action::ReadPath:
            return readPath(step.slot);
        case Action::SetInfoLine:
            return judge(probe_.call(text_, [&] { controller_.SetInfoLine(QStringLiteral("Just a text")); }));
        }
        return std::nullopt;
    }

private:
    Breach breach(const QString &property, const QString &finding) const { return {index_, property, finding}; }

    // A call may refuse with a failure; only one marked stray breaks the contract. The value
    // itself is not looked at, so callers that know what to expect compare it before they come
    // here.
    template <typename Value>
    std::optional<Breach> judge(const CallResult<Value> &answer) const
    {
        if (answer.failure && answer.failure->stray)
            return breach(onlyControllerError,
                          QStringLiteral("%1 while %2: %3").arg(text_, model_.state(), answer.failure->finding()));
        return std::nullopt;
    }

    // The model changes only when the call succeeded: after a refused start, an earlier game still
    // counts as running. Settings stay in the model over a start, so they must still read back
    // afterwards.
    std::optional<Breach> started(const CallResult<bool> &answer)
    {
        if (answer.ok()) {
            model_.running = true;
            model_.paused = false;
            model_.stoppedAt = -1;
            // A new run may start its machine's switches afresh.
            model_.switches.clear();
        }
        return judge(answer);
    }

    // Remembers this step as the one after which no event may arrive, until a start succeeds.
    // Switch states stay in the model, so a switch set before the stop is still compared after it.
    std::optional<Breach> stopped(const CallResult<bool> &answer)
    {
        if (answer.ok()) {
            model_.running = false;
            model_.paused = false;
            model_.stoppedAt = index_;
        }
        return judge(answer);
    }

    std::optional<Breach> paused(bool pause)
    {
        const auto answer = probe_.call(text_, [&] { controller_.SetPaused(pause ? 1 : 0); });
        // A pause accepted while no game runs is not recorded as paused, and since started()
        // clears paused, the next game begins unpaused in the model.
        if (answer.ok())
            model_.paused = pause && model_.running;
        return judge(answer);
    }

    std::optional<Breach> setSwitch(qint32 number, qint32 state)
    {
        const auto answer = probe_.call(text_, [&] { controller_.SetSwitch(number, state); });
        if (answer.ok()) {
            model_.switches.insert(number, state);
            model_.switchSetAt.insert(number, index_);
        } else {
            // After a failed call the switch may hold either state, so it is forgotten and
            // getSwitch compares nothing until a later set succeeds.
            model_.switches.remove(number);
        }
        return judge(answer);
    }

    std::optional<Breach> getSwitch(qint32 number)
    {
        const auto answer = probe_.call(text_, [&] { return controller_.GetSwitch(number); });
        // Only zero against non-zero counts: a switch set to 1 may read back as 255, but not as 0.
        // A switch that this run never set, or that a start cleared, is not compared.
        if (answer.ok() && model_.switches.contains(number)
            && (answer.value != 0) != (model_.switches.value(number) != 0))
            return breach(QStringLiteral("a switch reads back as it was set"),
                          QStringLiteral("%1 gave %2 while %3, after SetSwitch(%4, %5) at step %6")
                              .arg(text_).arg(answer.value).arg(model_.state()).arg(number)
                              .arg(model_.switches.value(number)).arg(model_.switchSetAt.value(number) + 1));
        return judge(answer);
    }

    // index is a place in settingMembers() and must be in range; index_, with the underscore, is
    // the step. Mixing them up would point findings at the wrong step.
    std::optional<Breach> writeSetting(int index, qint32 value)
    {
        const SettingMember &member = settingMembers().at(index);
        const auto answer = probe_.call(text_, [&] { (controller_.*member.write)(value); });
        if (answer.ok()) {
            model_.settings.insert(index, value);
            model_.settingSetAt.insert(index, index_);
        } else {
            model_.settings.remove(index);
        }
        return judge(answer);
    }

    std::optional<Breach> readSetting(int index)
    {
        const SettingMember &member = settingMembers().at(index);
        const auto answer = probe_.call(text_, [&] { return (controller_.*member.read)(); });
        if (answer.ok() && model_.settings.contains(index)) {
            const qint32 written = model_.settings.value(index);
            // A yes/no setting written as 2 may read back as 1, as both mean yes; for other
            // settings that is a breach.
            const bool same = member.yesNo ? (answer.value != 0) == (written != 0) : answer.value == written;
            if (!same)
                return breach(QStringLiteral("a setting written reads back"),
                              QStringLiteral("%1 gave %2 while %3, after Set%4(%5) at step %6")
                                  .arg(text_).arg(answer.value).arg(model_.state())
                                  .arg(QString::fromLatin1(member.name)).arg(written)
                                  .arg(model_.settingSetAt.value(index) + 1));
        }
        return judge(answer);
    }

    std::optional<Breach> readPath(int which)
    {
        using Read = QString (Controller::*)() const;
        const Read reads[] = {&Controller::RomPath, &Controller::NvramPath, &Controller::SamplePath,
                              &Controller::ConfigPath, &Controller::ImagePath};
        // The slot is used as a selector: 0 to 4 pick a path from the table, 5 and above ask for
        // ButtonNumbering instead. No value is compared.
        if (which >= int(std::size(reads)))
            return judge(probe_.call(text_, [&] { return controller_.ButtonNumbering(); }));
        return judge(probe_.call(text_, [&] { return (controller_.*reads[which])(); }));
    }

    Probe &probe_;
    Controller &controller_;
    const CallSequence &sequence_;
    Model &model_;
    int index_ = 0;
    QString text_;
};

// Events that arrived during step index, while no game ran since a StopEmulation returned.
std::optional<Breach> lateEvents(const EventWatch &watch, qsizetype mark, const CallSequence &sequence, int index,
                                 int stoppedAt)
{
    const QList<WatchedEvent> arrived = watch.receivedSince(mark);
    // A start or a stop may raise events of its own before it returns (a state change, say).
    const Action action = sequence.steps.at(index).action;
    if (arrived.isEmpty() || stoppedAt < 0 || action == Action::Start || action == Action::Stop)
        return std::nullopt;
    // Only the first late event is named. Findings count steps from 1 while indices count from 0:
    // stoppedAt 2 reads as step 3.
    return Breach{index, QStringLiteral("no event after StopEmulation returned"),
                  QStringLiteral("%1 arrived during %2, after StopEmulation() returned at step %3")
                      .arg(arrived.first().text(), sequence.callText(sequence.steps.at(index))).arg(stoppedAt + 1)};
}

// Checks the end of a run whose steps all passed, and reports the first property that broke. steps
// is one past the last index, 12 for steps 0 to 11, which marks the breach as belonging to the
// release.
std::optional<Breach> judgeRelease(ControllerProxy &controller, const EventWatch &watch, int steps)
{
    if (const QStringList wrong = watch.discrepancies(); !wrong.isEmpty())
        return Breach{steps, QStringLiteral("every event arrives once, in the order raised"), wrong.first()};
    const HostShutdown end = controller.shutdown();
    if (end.eventsAfterDestruction > 0)
        return Breach{steps, QStringLiteral("no event after destruction"),
                      QStringLiteral("%1 event(s) arrived after the controller was destroyed").arg(end.eventsAfterDestruction)};
    // This is the same property text as for a host lost during a call, so the shrinker, which
    // compares texts, treats the two as one.
    if (!end.exitedCleanly)
        return Breach{steps, QStringLiteral("the host survives"),
                      QStringLiteral("when the controller was released, its process %1").arg(end.how)};
    return std::nullopt;
}

}  // namespace

// Only builds the options: scratch must live until the host has ended, and the folders are named
// here, not created.
IsolationOptions inScratchFolders(const IsolationOptions &host, const QTemporaryDir &scratch)
{
    IsolationOptions options = host;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString variable = QString::fromLatin1(name);
        const bool given = std::any_of(host.environment.cbegin(), host.environment.cend(), [&](const QString &setting) {
            // The equals sign keeps a longer name that starts the same, such as XDG_DATA_HOMES,
            // from counting as given.
            return setting.startsWith(variable + QLatin1Char('='));
        });
        if (!given)
            options.environment << variable + QLatin1Char('=') + scratch.filePath(variable.toLower());
    }
    return options;
}

// A ControllerError is stored instead of thrown, with controller left null, so a host spawned
// ahead reports its failure when its own sequence is judged.
SpawnedHost spawnForSequence(const IsolationOptions &host)
{
    // Each sequence starts from nothing kept: what an earlier one wrote to the controller's
    // settings cannot change its outcome, and hosts that run at once share no files.
    SpawnedHost spawned{std::make_unique<QTemporaryDir>(), nullptr, std::nullopt};
    try {
        spawned.controller = spawnIsolatedController(inScratchFolders(host, *spawned.scratch));
    } catch (const kaleidon::ControllerError &error) {
        spawned.failure = error.description();
    }
    return spawned;
}

std::optional<Breach> runSequence(const CallSequence &sequence, const IsolationOptions &host)
{
    return runSequence(sequence, spawnForSequence(host));
}

namespace {

// The sequence's calls on the spawned host, judged; the host has ended when it returns.
std::optional<Breach> judgeSequence(const CallSequence &sequence, SpawnedHost &spawned)
{
    // Declared before watch and probe so that it is destroyed after them, as both are built on it.
    // It also dies before this function returns, while the scratch folders still exist.
    std::unique_ptr<ControllerProxy> controller;
    try {
        // Throwing the stored text again gives a failed spawn and a failed start the same breach,
        // with step -1 because no call was made.
        if (spawned.failure)
            throw kaleidon::ControllerError(0, *spawned.failure);
        controller = startIsolatedController(std::move(spawned.controller));
    } catch (const kaleidon::ControllerError &error) {
        return Breach{-1, QStringLiteral("the controller is created"), error.description()};
    }
    EventWatch watch(*controller);
    QuietSink sink;
    Probe probe(*controller, sink);
    Model model;
    StepRunner runner(probe, sequence, model);
    for (int index = 0; index < sequence.steps.size(); ++index) {
        const qsizetype mark = watch.receivedCount();
        const int stoppedAt = model.stoppedAt;
        try {
            if (std::optional<Breach> broken = runner.run(index))
                return broken;
        } catch (const ControllerLost &lost) {
            // hung decides both the property and overTime: a call past the bound may be down to a
            // busy machine and can be checked by slownessPassed, while for a host that died that
            // check returns false at once.
            return Breach{index, lost.hung ? QStringLiteral("every call returns within the bound")
                                           : QStringLiteral("the host survives"),
                          QStringLiteral("%1 while %2: %3").arg(lost.call, model.state(), lost.description), lost.hung};
        }
        if (std::optional<Breach> late = lateEvents(watch, mark, sequence, index, stoppedAt))
            return late;
    }
    return judgeRelease(*controller, watch, int(sequence.steps.size()));
}

// Removing the folders a host wrote its settings in takes as long as several calls: a thread of the
// pool does it while the next sequence runs.
void removeLater(std::unique_ptr<QTemporaryDir> scratch)
{
    // The task does nothing itself: the folder goes when the pool drops the task and with it the
    // last pointer. A shared_ptr is used because a std::function must be copyable, which a
    // captured unique_ptr prevents.
    QThreadPool::globalInstance()->start([folder = std::shared_ptr<QTemporaryDir>(std::move(scratch))] {});
}

}  // namespace

std::optional<Breach> runSequence(const CallSequence &sequence, SpawnedHost spawned)
{
    const std::optional<Breach> breach = judgeSequence(sequence, spawned);
    // Comes after judgeSequence, since the host may write to its folders until it has ended; the
    // judgement is kept in breach meanwhile.
    removeLater(std::move(spawned.scratch));
    return breach;
}

bool slownessPassed(const Breach &breach, const CallSequence &sequence, const IsolationOptions &host,
                    QDeadlineTimer deadline)
{
    if (!breach.overTime)
        return false;
    return !repeatsInMost(
        [&] {
            // Each attempt gets a fresh host, and only another overrun counts as a repeat: a pass
            // or a different breach answers false.
            const std::optional<Breach> again = runSequence(sequence, host);
            return std::optional<bool>(again && again->overTime);
        },
        deadline);
}

// The runner needs a model to work, but here its breaches are dropped, so the replay goes on past
// a broken step.
void playSequence(const CallSequence &sequence, Controller &controller)
{
    QuietSink sink;
    Probe probe(controller, sink);
    Model model;
    StepRunner runner(probe, sequence, model);
    for (int index = 0; index < sequence.steps.size(); ++index) {
        try {
            runner.run(index);
        } catch (const ControllerLost &) {
            return;
        }
    }
}
