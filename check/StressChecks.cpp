// SPDX-License-Identifier: MIT
// A second controller in the same process, and the calls a busy user makes fast: switch storms,
// pause and resume in quick alternation, and a stop in the middle of a storm.
#include "Checks.h"
#include "GameListShape.h"

using kaleidon::Controller;

namespace {

const qint32 cabinetSwitches[] = {5, 6, 7, 8};
constexpr int switchStorm = 2000;
constexpr int pauseFlips = 200;
constexpr int stormBeforeStop = 500;
constexpr int afterStopMs = 200;

QString quoted(const QString &game)
{
    return QLatin1Char('"') + game + QLatin1Char('"');
}

// False when either call fails; the start is not tried after a failed selection. The failure's
// text is not kept, so a caller that reports it has to word the reason itself.
bool run(Probe &probe, const QString &game)
{
    Controller &controller = probe.controller();
    return probe.call(QStringLiteral("SetSelectedGame(%1)").arg(quoted(game)), [&] { controller.SetSelectedGame(game); }).ok()
        && probe.call(QStringLiteral("StartEmulation(0, 99)"), [&] { controller.StartEmulation(0, 99); }).ok();
}

// A call of a storm: a ControllerError is the controller's answer, anything else a finding.
template <typename Body>
bool stormCall(Probe &probe, CaseResult &result, const QString &call, Body &&body)
{
    const auto answer = probe.call(call, std::forward<Body>(body));
    if (answer.failure && answer.failure->stray)
        result.fail(QStringLiteral("every call of a storm returns, or fails with ControllerError"), answer.failure->finding());
    // True for a ControllerError as well, so a storm goes on after one; a stray failure gives
    // false, on which a caller can stop.
    return !answer.failure || !answer.failure->stray;
}

void switchStormReadsBack(Probe &probe, CaseResult &result, const QString &game)
{
    Controller &controller = probe.controller();
    for (int i = 0; i < switchStorm; ++i) {
        const qint32 number = cabinetSwitches[i % std::size(cabinetSwitches)];
        // The state changes once a round and not once a call, so each switch alternates: i = 1
        // sets switch 6 to 1, i = 5 sets it to 0, and i = 9 to 1 again.
        const qint32 state = (i / int(std::size(cabinetSwitches))) % 2 == 0 ? 1 : 0;
        if (!stormCall(probe, result, QStringLiteral("SetSwitch(%1, %2)").arg(number).arg(state),
                       [&] { controller.SetSwitch(number, state); }))
            return;
    }
    // The storm's last round set every switch to the same state.
    const qint32 last = ((switchStorm - 1) / int(std::size(cabinetSwitches))) % 2 == 0 ? 1 : 0;
    // With 2000 calls on 4 switches the last index, 1999, falls in round 499, which is odd, so
    // last is 0 and each switch is expected to read 0.
    for (const qint32 number : cabinetSwitches) {
        const auto read = probe.call(QStringLiteral("GetSwitch(%1)").arg(number), [&] { return controller.GetSwitch(number); });
        // Compared as on or off, so a value other than 0 matches a switch set to 1, whatever the
        // number. A read that failed has no value to compare.
        if (read.ok() && (read.value != 0) != (last != 0))
            result.fail(QStringLiteral("after a storm of SetSwitch calls, each switch reads back as last set"),
                        QStringLiteral("GetSwitch(%1) gave %2 after %3 SetSwitch calls while %4 ran, the last SetSwitch(%1, %5)")
                            .arg(number).arg(read.value).arg(switchStorm).arg(quoted(game)).arg(last));
    }
    result.notes << QStringLiteral("%1 SetSwitch calls while %2 ran").arg(switchStorm).arg(quoted(game));
}

void pauseFlipsAnswer(Probe &probe, CaseResult &result)
{
    Controller &controller = probe.controller();
    // Each pass pauses and then resumes, 400 calls in all, so the last thing asked for is a
    // running game, which stopDuringStorm() needs.
    for (int i = 0; i < pauseFlips; ++i) {
        for (const qint32 paused : {1, 0}) {
            if (!stormCall(probe, result, QStringLiteral("SetPaused(%1)").arg(paused), [&] { controller.SetPaused(paused); }))
                return;
        }
    }
    stormCall(probe, result, QStringLiteral("MechValue(0)"), [&] { return controller.MechValue(0); });
    result.notes << QStringLiteral("%1 pauses and resumes in quick alternation").arg(pauseFlips);
}

void stopDuringStorm(Probe &probe, const EventWatch &watch, CaseResult &result, const QString &game)
{
    Controller &controller = probe.controller();
    for (int i = 0; i < stormBeforeStop; ++i) {
        const qint32 number = cabinetSwitches[i % std::size(cabinetSwitches)];
        // Unlike in the other storms the result is ignored: a stray failure is recorded, but the
        // stop, which this check is about, is still made.
        stormCall(probe, result, QStringLiteral("SetSwitch(%1, %2)").arg(number).arg(i % 2),
                  [&] { controller.SetSwitch(number, i % 2); });
    }
    if (!stormCall(probe, result, QStringLiteral("StopEmulation()"), [&] { controller.StopEmulation(); }))
        return;
    // Taken after StopEmulation() has returned, so events received before that are not counted as
    // late.
    const qsizetype mark = watch.receivedCount();
    // Gives a late event time to arrive; without the wait the count below would be taken at once
    // and could miss it.
    serveEventsFor(afterStopMs);
    probe.call(QStringLiteral("ButtonNumbering()"), [&] { return controller.ButtonNumbering(); });
    const QList<WatchedEvent> late = watch.receivedSince(mark);
    if (!late.isEmpty())
        result.fail(QStringLiteral("no event arrives after a StopEmulation() made during a storm returns"),
                    QStringLiteral("%1 event(s) arrived within %2 ms after StopEmulation() of %3 returned, the first %4")
                        .arg(late.size()).arg(afterStopMs).arg(quoted(game), late.first().text()));
}

// What a controller answers when nothing has been asked of it yet, call by call: its games, its
// numbering and the cabinet's switches. A second controller in the same process that answers
// otherwise has found the first one's state in static storage.
QStringList answersWhenNew(Probe &probe)
{
    Controller &controller = probe.controller();
    QStringList answers;
    // A failed call adds its finding in place of a value, so both lives give lists of the same
    // length, 10 entries, with the same question at each index.
    const auto ask = [&](const QString &call, auto body, auto text) {
        const auto answer = probe.call(call, body);
        answers << (answer.ok() ? QStringLiteral("%1 gave %2").arg(call, text(answer.value)) : answer.failure->finding());
    };
    const auto number = [](qint32 value) { return QString::number(value); };
    ask(QStringLiteral("GameList(\"\")"), [&] { return controller.GameList(QString()); },
        [](const QVariant &value) { return readGameList(value).names.join(QStringLiteral(", ")); });
    ask(QStringLiteral("ButtonNumbering()"), [&] { return controller.ButtonNumbering(); }, number);
    for (const qint32 switchNumber : {5, 6, 7, 8, -2, -3, -4, -1})
        ask(QStringLiteral("GetSwitch(%1)").arg(switchNumber), [&] { return controller.GetSwitch(switchNumber); }, number);
    return answers;
}

// The second controller answers as the first did when it was new; a crash in it says which life it was.
void secondLife(Probe &probe, ControllerProxy &proxy, CaseResult &result, const QString &game)
{
    // Must come before the game is run, while this controller is still new; the second one is held
    // against these answers.
    const QStringList first = answersWhenNew(probe);
    // A run gives the first controller state that might outlive it. Without a game, or when it
    // does not start, the comparison is still made.
    if (!game.isEmpty() && run(probe, game))
        probe.call(QStringLiteral("StopEmulation()"), [&] { probe.controller().StopEmulation(); });
    try {
        // From here on the probe leads to the second controller. A Controller reference taken
        // earlier would belong to the first, so answersWhenNew() asks the probe for it anew.
        proxy.recreateController();
    } catch (const kaleidon::ControllerError &error) {
        throw ControllerLost{QStringLiteral("the second creation"),
                             QStringLiteral("The second controller in the same process could not be created: %1")
                                 .arg(error.description()), false};
    }
    const QStringList second = answersWhenNew(probe);
    int same = 0;
    for (qsizetype i = 0; i < second.size(); ++i) {
        if (second.at(i) == first.at(i)) {
            ++same;
            continue;
        }
        result.fail(QStringLiteral("a second controller in the same process answers as the first did when it was new"),
                    QStringLiteral("in the second controller of the process, %1; in the first, just created, %2")
                        .arg(second.at(i), first.at(i)));
    }
    result.notes << QStringLiteral("a second controller was created in the same process and answered %1 of %2 "
                                   "read(s) as the first did when new")
                        .arg(same).arg(second.size());
}

}  // namespace

void checkStress(Probe &probe, ControllerProxy &proxy, const EventWatch &watch, const QString &game, CaseResult &result)
{
    try {
        // Comes first, as it needs a controller of which nothing has been asked yet; the storms
        // then run in the second controller, which it leaves in place.
        secondLife(probe, proxy, result, game);
    } catch (const ControllerLost &lost) {
        throw ControllerLost{lost.call, QStringLiteral("In the second controller of the process: ") + lost.description,
                             lost.hung};
    }
    if (game.isEmpty()) {
        result.notes << QStringLiteral("not checked: the storms, which need a game that starts");
        return;
    }
    if (!run(probe, game)) {
        result.notes << QStringLiteral("not checked: the storms: %1 did not start in the second controller").arg(quoted(game));
        return;
    }
    // The game started above runs through all three, so the check that stops it must be last. A
    // stray failure in one does not keep the next from running.
    switchStormReadsBack(probe, result, game);
    pauseFlipsAnswer(probe, result);
    stopDuringStorm(probe, watch, result, game);
}
