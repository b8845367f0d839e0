// SPDX-License-Identifier: MIT
// The checks of running games: each listed game selected, checked, started, driven and stopped,
// with every event watched.
#include "Checks.h"
#include "GameListShape.h"

using kaleidon::Controller;

namespace {

// The cabinet buttons' switches: while ButtonNumbering() is non-zero, and while it is 0.
const qint32 numberedSwitches[] = {5, 6, 7, 8};
const qint32 negativeSwitches[] = {-2, -3, -4, -1};
// How long a game runs before it is driven, so that its own thread has something to report.
constexpr int runMs = 200;
// How long the events are watched after StopEmulation returns.
constexpr int afterStopMs = 500;
constexpr int afterSecondStopMs = 100;

QString quoted(const QString &game)
{
    return QLatin1Char('"') + game + QLatin1Char('"');
}

// A call that must succeed while a game runs: any failure fails the case.
template <typename Body>
void mustSucceed(Probe &probe, CaseResult &result, const QString &call, const QString &game, Body &&body)
{
    const auto answer = probe.call(call, std::forward<Body>(body));
    if (!answer.ok())
        result.fail(QStringLiteral("the call succeeds while a game runs"),
                    QStringLiteral("%1 while %2 ran").arg(answer.failure->finding(), quoted(game)));
}

// A call that may fail with ControllerError; a stray throw fails the case.
template <typename Body>
void mayRefuse(Probe &probe, CaseResult &result, const QString &call, Body &&body)
{
    const auto answer = probe.call(call, std::forward<Body>(body));
    if (answer.failure && answer.failure->stray)
        result.fail(QStringLiteral("a value, or a failure with ControllerError"), answer.failure->finding());
}

// Whether the bench presses a switch decides what may become of it: one the cabinet's buttons
// close under the numbering in use must work; one of the other numbering may be refused with
// ControllerError, as any switch the machine lacks, but once taken it reads back as set.
enum class Pressed { ByTheBench, NotNow };

void roundTripSwitch(Probe &probe, GameRuns &runs, const QString &game, qint32 number, Pressed pressed)
{
    CaseResult &result = runs.games;
    Controller &controller = probe.controller();
    const auto refusedIsFine = [&](const CallResult<bool> &answer) { return pressed == Pressed::NotNow && !answer.failure->stray; };
    for (const qint32 state : {1, 0}) {
        const QString set = QStringLiteral("SetSwitch(%1, %2)").arg(number).arg(state);
        const auto written = probe.call(set, [&] { controller.SetSwitch(number, state); });
        if (!written.ok() && refusedIsFine(written)) {
            if (!runs.otherNumberingRefused.contains(number))
                runs.otherNumberingRefused << number;
            return;
        }
        if (!written.ok())
            result.fail(QStringLiteral("the call succeeds while a game runs"),
                        QStringLiteral("%1 while %2 ran").arg(written.failure->finding(), quoted(game)));
        const QString get = QStringLiteral("GetSwitch(%1)").arg(number);
        const auto read = probe.call(get, [&] { return controller.GetSwitch(number); });
        if (!read.ok())
            result.fail(QStringLiteral("the call succeeds while a game runs"), read.failure->finding());
        else if ((read.value != 0) != (state != 0))
            result.fail(QStringLiteral("a switch reads back as it was set"),
                        QStringLiteral("%1, then %2 gave %3 while %4 ran").arg(set, get).arg(read.value).arg(quoted(game)));
    }
}

// Stops the game and watches for events after the call returned; the same once more.
bool stopAndWatch(Probe &probe, const EventWatch &watch, CaseResult &stop, const QString &game)
{
    const int failuresBefore = stop.got.size();
    for (const int watchMs : {afterStopMs, afterSecondStopMs}) {
        const bool second = watchMs == afterSecondStopMs;
        const QString call = QStringLiteral("StopEmulation()");
        const auto stopped = probe.call(call, [&] { probe.controller().StopEmulation(); });
        if (!stopped.ok())
            stop.fail(second ? QStringLiteral("a second StopEmulation() is harmless") : QStringLiteral("StopEmulation() returns"),
                      QStringLiteral("%1%2 for %3").arg(second ? QStringLiteral("the second time: ") : QString(),
                                                        stopped.failure->finding(), quoted(game)));
        const qsizetype mark = watch.receivedCount();
        serveEventsFor(watchMs);
        const QList<WatchedEvent> late = watch.receivedSince(mark);
        if (!late.isEmpty())
            stop.fail(QStringLiteral("no event arrives after StopEmulation() returns"),
                      QStringLiteral("%1 event(s) arrived within %2 ms after the %3StopEmulation() of %4 returned, "
                                     "the first %5")
                          .arg(late.size()).arg(watchMs).arg(second ? QStringLiteral("second ") : QString())
                          .arg(quoted(game), late.first().text()));
    }
    return stop.got.size() == failuresBefore;
}

// Selects, checks and starts a game; true when it runs. Why it did not start goes to whyNot.
bool startGame(Probe &probe, CaseResult &games, const QString &game, QStringList &whyNot)
{
    Controller &controller = probe.controller();
    const auto selected = probe.call(QStringLiteral("SetSelectedGame(%1)").arg(quoted(game)),
                                     [&] { controller.SetSelectedGame(game); });
    if (!selected.ok()) {
        games.fail(QStringLiteral("a listed game can be selected"),
                   selected.failure->finding());
        whyNot << selected.failure->finding();
        return false;
    }
    mayRefuse(probe, games, QStringLiteral("CheckRomSet(0, 0)"), [&] { return controller.CheckRomSet(0, 0); });
    const auto started = probe.call(QStringLiteral("StartEmulation(0, 99)"), [&] { controller.StartEmulation(0, 99); });
    if (started.ok())
        return true;
    whyNot << QStringLiteral("%1 did not start: %2").arg(quoted(game), started.failure->finding());
    if (started.failure->stray || started.failure->description.trimmed().isEmpty())
        games.fail(QStringLiteral("StartEmulation(0, 99) succeeds, or fails with a description"),
                   QStringLiteral("%1 for %2").arg(started.failure->finding(), quoted(game)));
    else
        games.notes << QStringLiteral("%1 did not start: %2").arg(quoted(game), started.failure->description);
    return false;
}

void driveGame(Probe &probe, GameRuns &runs, const QString &game)
{
    CaseResult &games = runs.games;
    Controller &controller = probe.controller();
    serveEventsFor(runMs);
    // A numbering that cannot be read leaves both to be pressed, as far as the check knows.
    const auto numbering = probe.call(QStringLiteral("ButtonNumbering()"), [&] { return controller.ButtonNumbering(); });
    const bool negative = numbering.ok() && numbering.value == 0;
    runs.numberingInUse = numbering.value;
    for (const qint32 number : numberedSwitches)
        roundTripSwitch(probe, runs, game, number, !numbering.ok() || !negative ? Pressed::ByTheBench : Pressed::NotNow);
    for (const qint32 number : negativeSwitches)
        roundTripSwitch(probe, runs, game, number, !numbering.ok() || negative ? Pressed::ByTheBench : Pressed::NotNow);
    mustSucceed(probe, games, QStringLiteral("SetPaused(1)"), game, [&] { controller.SetPaused(1); });
    mustSucceed(probe, games, QStringLiteral("SetPaused(0)"), game, [&] { controller.SetPaused(0); });
    mayRefuse(probe, games, QStringLiteral("MechValue(0)"), [&] { return controller.MechValue(0); });
}

// Every event the controller raised in its host reached this program once, in the order raised:
// the host numbers each one, and each reply says how many it had sent.
void judgeEvents(Probe &probe, const EventWatch &watch, CaseResult &events)
{
    // A last call, so that the host's count covers everything raised until now.
    probe.call(QStringLiteral("ButtonNumbering()"), [&] { return probe.controller().ButtonNumbering(); });
    for (const QString &discrepancy : watch.discrepancies())
        events.fail(QStringLiteral("every event the controller raised in its host arrives once, in the order raised"),
                    discrepancy);
    const QList<WatchedEvent> &received = watch.received();
    const auto count = [&](auto keep) { return std::count_if(received.cbegin(), received.cend(), keep); };
    events.notes << QStringLiteral("%1 OnSolenoid and %2 OnStateChange received; the host sent %3")
                        .arg(count([](const WatchedEvent &e) { return e.solenoid; }))
                        .arg(count([](const WatchedEvent &e) { return !e.solenoid; }))
                        .arg(watch.hostSent());
}

// No game started: a failure that says why each did not, unless the author accepts it.
void judgeNoStart(CaseResult &games, const QStringList &names, const QStringList &whyNot, bool allowed)
{
    const QString notChecked = QStringLiteral("not checked: running a game, its switches, pause and mechanism, "
                                              "StopEmulation and the events");
    if (allowed) {
        games.notes << QStringLiteral("no game started, accepted with --allow-no-start; ") + notChecked;
        return;
    }
    const QString expectation = QStringLiteral("at least one listed game starts (or --allow-no-start)");
    if (names.isEmpty())
        games.fail(expectation, QStringLiteral("GameList(\"\") lists no game, so none could be started"));
    for (const QString &why : whyNot)
        games.fail(expectation, why);
    games.notes << notChecked;
}

}  // namespace

void checkGames(Probe &probe, const EventWatch &watch, GroupSink &sink, const GameRunSettings &settings,
                GameRuns &runs)
{
    runs.games = beginCase(sink, QStringLiteral("games"));
    runs.stop.name = QStringLiteral("stop");
    runs.events.name = QStringLiteral("events");
    const auto listed = probe.call(QStringLiteral("GameList(\"\")"), [&] { return probe.controller().GameList(QString()); });
    QStringList names = listed.ok() ? readGameList(listed.value).names : QStringList();
    names.removeAll(QString());
    names.removeDuplicates();
    if (settings.games >= 0)
        names = names.mid(0, settings.games);
    int started = 0;
    QStringList whyNot;
    for (const QString &game : std::as_const(names)) {
        sink.caseBegins(runs.games.name);
        if (!startGame(probe, runs.games, game, whyNot))
            continue;
        ++started;
        driveGame(probe, runs, game);
        sink.caseBegins(runs.stop.name);
        if (stopAndWatch(probe, watch, runs.stop, game))
            runs.ran << game;
    }
    runs.games.notes.prepend(QStringLiteral("%1 of %2 games started").arg(started).arg(names.size()));
    if (!runs.otherNumberingRefused.isEmpty()) {
        QStringList numbers;
        for (const qint32 number : std::as_const(runs.otherNumberingRefused))
            numbers << QString::number(number);
        runs.games.notes << QStringLiteral("SetSwitch refused the cabinet switches %1 with ControllerError while "
                                           "ButtonNumbering() gave %2, under which the bench does not press them")
                                .arg(numbers.join(QStringLiteral(", "))).arg(runs.numberingInUse);
    }
    if (started == 0) {
        judgeNoStart(runs.games, names, whyNot, settings.allowNoStart);
        runs.stop.skip(QStringLiteral("no game started"));
        runs.events.skip(QStringLiteral("no game started"));
        return;
    }
    sink.caseBegins(runs.events.name);
    judgeEvents(probe, watch, runs.events);
}

void checkDialogs(Probe &probe, CaseResult &result)
{
    Controller &controller = probe.controller();
    const auto open = [&](const QString &call, auto body) {
        const auto answer = probe.call(call, body, CallKind::Dialog);
        if (answer.failure && answer.failure->stray)
            result.fail(QStringLiteral("the dialog returns, or fails with ControllerError"),
                        answer.failure->finding());
        else if (answer.failure)
            result.notes << answer.failure->finding();
    };
    open(QStringLiteral("ShowOptionsDialog(0)"), [&] { controller.ShowOptionsDialog(0); });
    open(QStringLiteral("ShowPathsDialog(0)"), [&] { controller.ShowPathsDialog(0); });
    open(QStringLiteral("ShowAboutDialog(1)"), [&] { controller.ShowAboutDialog(1); });
}
