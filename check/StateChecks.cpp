// SPDX-License-Identifier: MIT
// Every member of the contract called in every state the bench can put a controller in, with
// ordinary and edge arguments. A call passes when it returns or fails with ControllerError.
#include "Checks.h"
#include "GameListShape.h"

#include <functional>
#include <limits>

using kaleidon::Controller;

namespace {

constexpr qint32 lowest = std::numeric_limits<qint32>::min();
constexpr qint32 highest = std::numeric_limits<qint32>::max();
// Never set before they are read: the cabinet's own in both numberings, and the edges.
const qint32 switchNumbers[] = {0, 1, 37, -1, 5, -3, 1000000, highest, lowest};
const qint32 mechNumbers[] = {0, 1, -1, 99, highest, lowest};
const QString longText(4096, QLatin1Char('x'));

// A text of up to 40 characters is quoted whole; a longer one is cut to its first 8 with its
// length after it, so longText reads "xxxxxxxx..." (4096 characters) in a finding rather than
// filling it.
QString quoted(const QString &text)
{
    return text.size() > 40 ? QStringLiteral("\"%1...\" (%2 characters)").arg(text.left(8)).arg(text.size())
                            : QLatin1Char('"') + text + QLatin1Char('"');
}

// One state's calls, judged as they go.
class StateRun
{
public:
    // Keeps references to the probe, its controller and the result, so all three must outlive it.
    // The controller is fetched once, here, so an instance serves a single controller.
    StateRun(Probe &probe, CaseResult &result, QString state)
        : probe_(probe), controller_(probe.controller()), result_(result), state_(std::move(state))
    {
    }

    // Any answer but a stray throw passes; the value when there was one.
    template <typename Body>
    auto call(const QString &text, Body &&body)
    {
        // A ControllerLost is not caught here: it passes through everyMember() to
        // withController(), which ends the calls of this state.
        auto answer = probe_.call(text, std::forward<Body>(body));
        if (answer.failure && answer.failure->stray)
            result_.fail(QStringLiteral("every call returns, or fails with ControllerError, in every state"),
                         QStringLiteral("%1 while %2: %3").arg(text, state_, answer.failure->finding()));
        return answer;
    }

    // The order matters: a finding names the state the controller was put into, which holds only
    // until a call changes it. Reads, and writes meant to leave the state alone, come first;
    // selecting, pausing, starting and stopping follow.
    void everyMember()
    {
        reads();
        switches();
        for (const qint32 number : mechNumbers)
            call(QStringLiteral("MechValue(%1)").arg(number), [&] { return controller_.MechValue(number); });
        call(QStringLiteral("CheckRomSet(0, 0)"), [&] { return controller_.CheckRomSet(0, 0); });
        for (const QString &filter : {QString(), longText})
            call(QStringLiteral("GameList(%1)").arg(quoted(filter)), [&] { return controller_.GameList(filter); });
        for (const QString &text : {QString(), longText, QStringLiteral("Just a text")})
            call(QStringLiteral("SetInfoLine(%1)").arg(quoted(text)), [&] { controller_.SetInfoLine(text); });
        settingsWrittenBack();
        // The two writes with no read: the values the bench itself writes.
        call(QStringLiteral("SetMechanicsHandling(0)"), [&] { controller_.SetMechanicsHandling(0); });
        call(QStringLiteral("SetFrameShown(1)"), [&] { controller_.SetFrameShown(1); });
        // Last, as they may change the state.
        for (const QString &name : {QStringLiteral("No Such Game"), longText})
            call(QStringLiteral("SetSelectedGame(%1)").arg(quoted(name)), [&] { controller_.SetSelectedGame(name); });
        for (const qint32 paused : {1, 0})
            call(QStringLiteral("SetPaused(%1)").arg(paused), [&] { controller_.SetPaused(paused); });
        call(QStringLiteral("StartEmulation(0, 99)"), [&] { controller_.StartEmulation(0, 99); });
        for (int twice = 0; twice < 2; ++twice)
            call(QStringLiteral("StopEmulation()"), [&] { controller_.StopEmulation(); });
    }

private:
    void reads()
    {
        const std::pair<const char *, QString (Controller::*)() const> texts[] = {
            {"RomPath", &Controller::RomPath}, {"NvramPath", &Controller::NvramPath},
            {"SamplePath", &Controller::SamplePath}, {"ConfigPath", &Controller::ConfigPath},
            {"ImagePath", &Controller::ImagePath},
        };
        for (const auto &[name, read] : texts)
            call(QString::fromLatin1(name) + QStringLiteral("()"), [&] { return (controller_.*read)(); });
        call(QStringLiteral("ButtonNumbering()"), [&] { return controller_.ButtonNumbering(); });
    }

    void switches()
    {
        // These reads come before the first write in this state, as reading a number nobody has
        // set is a case of its own; the loop below reads each one again after it has been written.
        for (const qint32 number : switchNumbers)
            call(QStringLiteral("GetSwitch(%1)").arg(number), [&] { return controller_.GetSwitch(number); });
        for (const qint32 number : switchNumbers) {
            // On before off, so the last value asked for is 0. Nine numbers with two states and
            // two calls each make 36 calls here. The value read back is not compared; the call has
            // to answer, no more.
            for (const qint32 state : {1, 0}) {
                call(QStringLiteral("SetSwitch(%1, %2)").arg(number).arg(state), [&] { controller_.SetSwitch(number, state); });
                call(QStringLiteral("GetSwitch(%1)").arg(number), [&] { return controller_.GetSwitch(number); });
            }
        }
    }

    // Each setting read, and the value read written back, so that nothing is left changed.
    void settingsWrittenBack()
    {
        const std::tuple<const char *, qint32 (Controller::*)() const, void (Controller::*)(qint32)> settings[] = {
            {"KeyboardEnabled", &Controller::KeyboardEnabled, &Controller::SetKeyboardEnabled},
            {"TitleShown", &Controller::TitleShown, &Controller::SetTitleShown},
            {"DmdOnly", &Controller::DmdOnly, &Controller::SetDmdOnly},
            {"DoubleSized", &Controller::DoubleSized, &Controller::SetDoubleSized},
            {"BorderX", &Controller::BorderX, &Controller::SetBorderX},
            {"BorderY", &Controller::BorderY, &Controller::SetBorderY},
            {"WindowX", &Controller::WindowX, &Controller::SetWindowX},
            {"WindowY", &Controller::WindowY, &Controller::SetWindowY},
        };
        for (const auto &[name, read, write] : settings) {
            const QString setting = QString::fromLatin1(name);
            const auto value = call(setting + QStringLiteral("()"), [&] { return (controller_.*read)(); });
            // Without a value there is nothing to write back, so a failed read skips the setter. A
            // BorderX() that gives 8 leads to SetBorderX(8).
            if (value.ok())
                call(QStringLiteral("Set%1(%2)").arg(setting).arg(value.value),
                     [&, v = value.value] { (controller_.*write)(v); });
        }
    }

    Probe &probe_;
    Controller &controller_;
    CaseResult &result_;
    const QString state_;
};

// How a fresh controller is put into a state; false (with why) when it cannot be.
using Reach = std::function<bool(Probe &, const QString &game, QString &why)>;

// Goes through the probe directly and not through StateRun::call(): a failure here means that the
// state was not reached, which becomes a note and not a failed case. why is written on failure
// alone.
bool select(Probe &probe, const QString &game, QString &why)
{
    const auto answer = probe.call(QStringLiteral("SetSelectedGame(%1)").arg(quoted(game)),
                                   [&] { probe.controller().SetSelectedGame(game); });
    if (!answer.ok())
        why = answer.failure->finding();
    return answer.ok();
}

bool start(Probe &probe, const QString &game, QString &why)
{
    if (game.isEmpty()) {
        why = QStringLiteral("no listed game started");
        return false;
    }
    if (!select(probe, game, why))
        return false;
    const auto answer = probe.call(QStringLiteral("StartEmulation(0, 99)"), [&] { probe.controller().StartEmulation(0, 99); });
    if (!answer.ok())
        why = answer.failure->finding();
    return answer.ok();
}

struct StateSetup
{
    const char *name;  // as a finding says it: "MechValue(0) while stopped: ..."
    bool needsGame;
    Reach reach;
};

// Each row starts from a fresh controller and does its whole preparation itself, so no row depends
// on one before it. The order here is that of the checks and of their notes.
const StateSetup states[] = {
    {"just created", false, [](Probe &, const QString &, QString &) { return true; }},
    {"a game is selected", true,
     [](Probe &probe, const QString &game, QString &why) { return !game.isEmpty() && select(probe, game, why); }},
    {"a game runs", true, start},
    {"a game is paused", true,
     [](Probe &probe, const QString &game, QString &why) {
         return start(probe, game, why)
             && probe.call(QStringLiteral("SetPaused(1)"), [&] { probe.controller().SetPaused(1); }).ok();
     }},
    {"stopped after a run", true,
     [](Probe &probe, const QString &game, QString &why) {
         return start(probe, game, why)
             && probe.call(QStringLiteral("StopEmulation()"), [&] { probe.controller().StopEmulation(); }).ok();
     }},
    {"a start has failed", false,
     [](Probe &probe, const QString &, QString &why) {
         Controller &controller = probe.controller();
         // The answer is ignored: whether the empty name is accepted or refused, what makes this
         // state is the failure of the start that follows.
         probe.call(QStringLiteral("SetSelectedGame(\"\")"), [&] { controller.SetSelectedGame(QString()); });
         // Here success is the wrong outcome: a start that works means the state cannot be had, so
         // the run is ended again and the state reported as not reached.
         if (probe.call(QStringLiteral("StartEmulation(0, 99)"), [&] { controller.StartEmulation(0, 99); }).ok()) {
             probe.call(QStringLiteral("StopEmulation()"), [&] { controller.StopEmulation(); });
             why = QStringLiteral("StartEmulation(0, 99) with no game selected did not fail");
             return false;
         }
         return true;
     }},
};

// The first listed game that starts, found in a host of its own; empty when none does.
QString gameThatStarts(Probe &probe)
{
    const auto listed = probe.call(QStringLiteral("GameList(\"\")"), [&] { return probe.controller().GameList(QString()); });
    if (!listed.ok())
        return {};
    for (const QString &game : readGameList(listed.value).names) {
        QString why;
        // A game that fails to start is no finding here: its reason is dropped and the next name
        // tried. The first success ends the search, so later games are not started.
        if (!game.isEmpty() && start(probe, game, why)) {
            probe.call(QStringLiteral("StopEmulation()"), [&] { probe.controller().StopEmulation(); });
            return game;
        }
    }
    return {};
}

// Runs body on a fresh controller; false when there was none, which result or the sink was told.
bool withController(const IsolationOptions &host, GroupSink &sink, CaseResult &result, QDeadlineTimer deadline,
                    bool first, const QString &state, const std::function<void(Probe &)> &body)
{
    std::unique_ptr<ControllerProxy> controller;
    try {
        controller = startIsolatedController(host);
    } catch (const kaleidon::ControllerError &error) {
        // For the first controller a failed creation is reported as the plugin failing to load;
        // for a later one the plugin has already given a controller once, so it is a finding of
        // this case.
        if (first)
            sink.loadFailed(error.description());
        else
            result.fail(QStringLiteral("a fresh controller can be created for each state"), error.description());
        return false;
    }
    Probe probe(*controller, sink, deadline);
    try {
        body(probe);
    } catch (const ControllerLost &lost) {
        result.fail(QStringLiteral("every call returns, or fails with ControllerError, in every state"),
                    QStringLiteral("%1 while %2: %3").arg(lost.call, state, lost.description));
        // True although the controller was lost, because one had been created: after the search
        // for a game, checkStates() still goes on to the states. shutdown() is skipped for a lost
        // controller.
        return true;
    }
    controller->shutdown();
    return true;
}

}  // namespace

void checkStates(const IsolationOptions &host, GroupSink &sink, CaseResult &result, QDeadlineTimer deadline)
{
    // Stays empty when no game starts or the controller is lost in the search; the states that
    // need no game are checked all the same.
    QString game;
    if (!withController(host, sink, result, deadline, true, QStringLiteral("a game was looked for"),
                        [&](Probe &probe) { game = gameThatStarts(probe); }))
        return;
    int checked = 0;
    for (const StateSetup &setup : states) {
        const QString state = QString::fromLatin1(setup.name);
        if (setup.needsGame && game.isEmpty()) {
            result.notes << QStringLiteral("not checked while %1: no listed game started").arg(state);
            continue;
        }
        // The return value is not needed: a controller that could not be created has already
        // failed the case, and the next state still gets its own try.
        withController(host, sink, result, deadline, false, state, [&](Probe &probe) {
            QString why;
            if (!setup.reach(probe, game, why)) {
                result.notes << QStringLiteral("not checked while %1: %2").arg(state, why);
                return;
            }
            // Counted once the state is reached and before its calls, so a state in which the
            // controller is lost midway counts as checked.
            ++checked;
            StateRun(probe, result, state).everyMember();
        });
    }
    // Put in front of the notes on states passed over. Two of the six states need no game, so
    // without one the note says at most "2 of 6 states checked".
    result.notes.prepend(QStringLiteral("%1 of %2 states checked%3").arg(checked).arg(std::size(states))
                             .arg(game.isEmpty() ? QString() : QStringLiteral(", running %1").arg(quoted(game))));
}
