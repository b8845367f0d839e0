// SPDX-License-Identifier: MIT
// The simulated machine in deterministic mode: its run, its attract pattern, its coils, its
// pause, its mechanism, its ROM sets, and the ways a run can be started and ended.
#include "Catalogue.h"
#include "Machine.h"
#include "SimulatorFixture.h"

#include <QTest>

class SimulatorMachineTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture_ = std::make_unique<SimulatorFixture>(); }
    void cleanup() { fixture_.reset(); }

    void reportsRunningThenStopped();
    void attractPatternRunsInOrder();
    void closedSwitchFiresItsCoil_data();
    void closedSwitchFiresItsCoil();
    void shortPressStillFiresAndHeldSwitchFiresOnce();
    void pauseStopsTheMachinesTime();
    void stopJoinsAndNothingComesLater();
    void damagedRomSetIsReportedAndDoesNotStart();
    void goodRomSetsAreValid_data();
    void goodRomSetsAreValid();
    void missingGameIsReported();
    void mechanismMoves_data();
    void mechanismMoves();
    void ticksBeforeTheNextChangeChangeNothing();
    void startTwiceStopTwiceAndStopWhilePaused();
    void destroyingWhileRunningEndsTheRun();

private:
    SimulatedController &sim() { return fixture_->simulator(); }
    std::unique_ptr<SimulatorFixture> fixture_;
};

void SimulatorMachineTest::reportsRunningThenStopped()
{
    fixture_->start(QStringLiteral("Comet Run"));
    QCOMPARE(fixture_->recorder.events().value(0), QStringLiteral("state 1"));
    sim().StopEmulation();
    // Power-down switches the lit flasher off before the run reports it has stopped.
    QCOMPARE(fixture_->recorder.events().mid(1),
             QStringList({"solenoid 17 on", "solenoid 17 off", "state 0"}));
}

void SimulatorMachineTest::attractPatternRunsInOrder()
{
    fixture_->start(QStringLiteral("Comet Run"));
    QCOMPARE(fixture_->recorder.take(), QStringList({"state 1", "solenoid 17 on"}));
    sim().advanceTime(149);
    QCOMPARE(fixture_->recorder.take(), QStringList());
    sim().advanceTime(1);
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 17 off", "solenoid 18 on"}));
    sim().advanceTime(450);  // three more steps: back round to the first flasher
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 18 off", "solenoid 19 on", "solenoid 19 off",
                                                     "solenoid 20 on", "solenoid 20 off", "solenoid 17 on"}));
}

void SimulatorMachineTest::closedSwitchFiresItsCoil_data()
{
    QTest::addColumn<int>("switchNumber");
    QTest::addColumn<int>("coil");
    // Comet Run's cabinet buttons, in both of the bench's numberings, and a playfield switch.
    QTest::newRow("Escape, 5") << 5 << 1;
    QTest::newRow("Down, 6") << 6 << 2;
    QTest::newRow("Up, 7") << 7 << 3;
    QTest::newRow("Enter, 8") << 8 << 4;
    QTest::newRow("Escape, -2") << -2 << 1;
    QTest::newRow("Down, -3") << -3 << 2;
    QTest::newRow("Up, -4") << -4 << 3;
    QTest::newRow("Enter, -1") << -1 << 4;
    QTest::newRow("playfield 11") << 11 << 9;
}

void SimulatorMachineTest::closedSwitchFiresItsCoil()
{
    QFETCH(int, switchNumber);
    QFETCH(int, coil);
    fixture_->start(QStringLiteral("Comet Run"));
    fixture_->recorder.take();

    sim().SetSwitch(switchNumber, 1);
    QCOMPARE(sim().GetSwitch(switchNumber), 1);
    sim().advanceTime(10);
    QCOMPARE(fixture_->recorder.take(), QStringList{QStringLiteral("solenoid %1 on").arg(coil)});
    sim().advanceTime(20);
    QCOMPARE(fixture_->recorder.take(), QStringList());
    sim().advanceTime(10);  // a pulse of three ticks
    QCOMPARE(fixture_->recorder.take(), QStringList{QStringLiteral("solenoid %1 off").arg(coil)});
    sim().SetSwitch(switchNumber, 0);
    QCOMPARE(sim().GetSwitch(switchNumber), 0);
}

void SimulatorMachineTest::shortPressStillFiresAndHeldSwitchFiresOnce()
{
    fixture_->start(QStringLiteral("Comet Run"));
    fixture_->recorder.take();
    // Closed and opened between two ticks: the machine still sees the closing.
    sim().SetSwitch(6, 1);
    sim().SetSwitch(6, 0);
    sim().advanceTime(40);
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 2 on", "solenoid 2 off"}));
    // Held closed: one pulse, not one per tick.
    sim().SetSwitch(6, 1);
    sim().advanceTime(100);
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 2 on", "solenoid 2 off"}));
}

void SimulatorMachineTest::pauseStopsTheMachinesTime()
{
    fixture_->start(QStringLiteral("Comet Run"));
    sim().advanceTime(100);
    fixture_->recorder.take();
    const qint32 position = sim().MechValue(0);

    sim().SetPaused(1);
    sim().SetSwitch(6, 1);
    sim().advanceTime(1000);
    QCOMPARE(fixture_->recorder.take(), QStringList());
    QCOMPARE(sim().MechValue(0), position);

    // Time goes on where it stood: the next attract step is still 50 ms away, the coil fires now.
    sim().SetPaused(0);
    sim().advanceTime(10);
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 2 on"}));
    sim().advanceTime(40);
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 2 off", "solenoid 17 off", "solenoid 18 on"}));
}

void SimulatorMachineTest::stopJoinsAndNothingComesLater()
{
    fixture_->start(QStringLiteral("harbor lights"));
    sim().advanceTime(300);
    sim().StopEmulation();
    const QStringList events = fixture_->recorder.take();
    QCOMPARE(events.last(), QStringLiteral("state 0"));
    sim().SetSwitch(6, 1);
    sim().advanceTime(1000);
    QCoreApplication::processEvents();
    QCOMPARE(fixture_->recorder.take(), QStringList());
}

void SimulatorMachineTest::damagedRomSetIsReportedAndDoesNotStart()
{
    sim().SetSelectedGame(QStringLiteral("Night Ferry"));
    QVERIFY(sim().CheckRomSet(0, 0) != -1);
    try {
        sim().StartEmulation(0, 99);
        QFAIL("a damaged ROM set started");
    } catch (const kaleidon::ControllerError &error) {
        QVERIFY2(error.description().contains(QStringLiteral("nferry_u7.bin")), qPrintable(error.description()));
    }
    sim().advanceTime(100);
    QCOMPARE(fixture_->recorder.events(), QStringList());
}

void SimulatorMachineTest::goodRomSetsAreValid_data()
{
    QTest::addColumn<QString>("game");
    for (const char *game : {"Comet Run", "harbor lights", "Iron Orchard", "Glass Carousel"})
        QTest::newRow(game) << QString::fromLatin1(game);
}

void SimulatorMachineTest::goodRomSetsAreValid()
{
    QFETCH(QString, game);
    QVERIFY(sim().GameList(QString()).toStringList().contains(game));
    sim().SetSelectedGame(game);
    QCOMPARE(sim().CheckRomSet(0, 0), -1);
}

void SimulatorMachineTest::missingGameIsReported()
{
    try {
        sim().StartEmulation(0, 99);
        QFAIL("started with no game selected");
    } catch (const kaleidon::ControllerError &error) {
        QVERIFY2(error.description().contains(QStringLiteral("No game is selected")), qPrintable(error.description()));
    }
    QVERIFY_THROWS_EXCEPTION(kaleidon::ControllerError, sim().CheckRomSet(0, 0));
    QVERIFY_THROWS_EXCEPTION(kaleidon::ControllerError, sim().SetSelectedGame(QStringLiteral("No Such Game")));
    // Selecting none after a game leaves none selected.
    sim().SetSelectedGame(QStringLiteral("Comet Run"));
    sim().SetSelectedGame(QString());
    QVERIFY_THROWS_EXCEPTION(kaleidon::ControllerError, sim().StartEmulation(0, 99));
    QCOMPARE(fixture_->recorder.events(), QStringList());
}

void SimulatorMachineTest::mechanismMoves_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<int>("handling");
    QTest::addColumn<int>("pressEnter");  // 1: Enter is pressed once, after 100 ms
    QTest::addColumn<int>("positionAt100ms");
    QTest::addColumn<int>("positionAt200ms");

    // Comet Run's wheel turns 3 degrees a tick (tick 0 included); Iron Orchard's ramp rises 1 a tick.
    QTest::newRow("free-running wheel") << "Comet Run" << 0 << 0 << 33 << 63;
    QTest::newRow("free-running ramp") << "Iron Orchard" << 0 << 0 << 11 << 21;
    // Coil-driven: only while the motor coil is on, three ticks from Enter's closing.
    QTest::newRow("coil-driven wheel, idle") << "Comet Run" << 1 << 0 << 0 << 0;
    QTest::newRow("coil-driven wheel, Enter") << "Comet Run" << 1 << 1 << 0 << 9;
    QTest::newRow("held still") << "Comet Run" << 2 << 1 << 0 << 0;
}

void SimulatorMachineTest::mechanismMoves()
{
    QFETCH(QString, game);
    QFETCH(int, handling);
    QFETCH(int, pressEnter);
    QFETCH(int, positionAt100ms);
    QFETCH(int, positionAt200ms);

    sim().SetMechanicsHandling(handling);
    fixture_->start(game);
    sim().advanceTime(100);
    QCOMPARE(sim().MechValue(0), positionAt100ms);
    if (pressEnter)
        sim().SetSwitch(8, 1);
    sim().advanceTime(100);
    QCOMPARE(sim().MechValue(0), positionAt200ms);
    QCOMPARE(sim().MechValue(1), 0);
    QVERIFY_THROWS_EXCEPTION(kaleidon::ControllerError, sim().MechValue(2));
}

// The emulation thread sleeps through the ticks that the machine says change nothing: were one
// of them to change a solenoid or the score, that change would come late.
void SimulatorMachineTest::ticksBeforeTheNextChangeChangeNothing()
{
    for (const Game &game : catalogue()) {
        Machine machine(game, 7);
        QList<SolenoidChange> changes;
        for (int round = 0; round < 300; ++round) {
            const int ticks = machine.ticksUntilChange();
            QVERIFY2(ticks > 0, qPrintable(game.name));
            for (int quiet = 1; quiet < ticks; ++quiet) {
                const qint64 score = machine.view().score;
                machine.tick({}, MechanismCoilDriven, changes);
                QVERIFY2(changes.isEmpty() && machine.view().score == score, qPrintable(game.name));
            }
            // Now and then a switch closes at the tick of a change, so that coils pulse too.
            const QList<qint32> closed = round % 3 == 0 ? QList<qint32>{game.wiring.at(round % game.wiring.size()).switchNumber}
                                                        : QList<qint32>{};
            machine.tick(closed, MechanismCoilDriven, changes);
            changes.clear();
        }
    }
}

void SimulatorMachineTest::startTwiceStopTwiceAndStopWhilePaused()
{
    fixture_->start(QStringLiteral("Comet Run"));
    QVERIFY_THROWS_EXCEPTION(kaleidon::ControllerError, sim().StartEmulation(0, 99));
    sim().advanceTime(150);
    QVERIFY(fixture_->recorder.events().contains(QStringLiteral("solenoid 18 on")));  // the first run goes on

    sim().SetPaused(1);
    sim().StopEmulation();
    sim().StopEmulation();
    QCOMPARE(fixture_->recorder.take().filter(QStringLiteral("state")), QStringList({"state 1", "state 0"}));

    // A new run starts afresh, not paused.
    fixture_->start(QStringLiteral("Comet Run"));
    QCOMPARE(fixture_->recorder.take(), QStringList({"state 1", "solenoid 17 on"}));
    sim().advanceTime(150);
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 17 off", "solenoid 18 on"}));
}

void SimulatorMachineTest::destroyingWhileRunningEndsTheRun()
{
    fixture_->start(QStringLiteral("Glass Carousel"));
    sim().SetPaused(1);
    fixture_->destroy();
    QCOMPARE(fixture_->recorder.events().last(), QStringLiteral("state 0"));

    fixture_->create();
    fixture_->start(QStringLiteral("Glass Carousel"));
    fixture_->destroy();
    QCOMPARE(fixture_->recorder.events().last(), QStringLiteral("state 0"));
}

QTEST_MAIN(SimulatorMachineTest)
#include "test_simulator_machine.moc"
