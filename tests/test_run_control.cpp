// SPDX-License-Identifier: MIT
// Run control: Start, Stop, Pause and Resume on the recording fake, driven by mouse and keyboard.
#include "GameRun.h"
#include "MessageBoxCatcher.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace {

// The tests drive the real window through WindowFixture and look at three results: the calls that
// reached the fake controller, the enabled state of the buttons and the message boxes that
// MessageBoxCatcher collected. A test typically opens the window, picks or starts a game, clears
// the recorded calls and then acts, so that the record holds just what the action caused. Failures
// are planted in the fake by call name and last until they are cleared. The final test instead
// hooks into a running call to queue mouse input from inside it.
const QStringList startCalls = {QStringLiteral("SetInfoLine"), QStringLiteral("SetMechanicsHandling"),
                                QStringLiteral("StartEmulation")};

// The enabled flags of the run-state buttons as 0/1, in this order.
QString buttonStates(const WindowFixture &fixture)
{
    QString states;
    // The position in the string is the button's place in this list, so a change of order here
    // changes the meaning of each expected string below. "01011111" reads: Start off, Stop on,
    // Pause off, Resume on, and the four keys on.
    for (const char *name : {"StartButton", "StopButton", "PauseButton", "ResumeButton", "EscapeButton",
                             "DownButton", "UpButton", "EnterButton"})
        states += fixture.control<QPushButton>(name)->isEnabled() ? u'1' : u'0';
    return states;
}

}  // namespace

// Each slot opens a WindowFixture of its own, so no run state or planted failure passes from one
// test or row to the next.
class RunControlTest : public QObject
{
    Q_OBJECT

private slots:
    void buttonStatesFollowTheRun_data();
    void buttonStatesFollowTheRun();
    void startWritesInfoLineAndMechanicsFirst_data();
    void startWritesInfoLineAndMechanicsFirst();
    void failedStartShowsTheDescriptionAndMayBeRetried();
    void failedStartWithoutDescriptionShowsCodeAndSentence();
    void startWithAMechanicsValueThatIsNoWholeNumberStartsNothing_data();
    void startWithAMechanicsValueThatIsNoWholeNumberStartsNothing();
    void stopWhilePausedSendsNoPausedValue();
    void enterResumesAPausedGame();
    void inputQueuedDuringACallNeverRunsAfterIt_data();
    void inputQueuedDuringACallNeverRunsAfterIt();
};

void RunControlTest::buttonStatesFollowTheRun_data()
{
    // Steps: "pick" picks a game, "default" picks <Default>, "fail:Call" makes Call fail from
    // then on, "state" raises the controller's state change, anything else clicks that button.
    // States: Start Stop Pause Resume Escape Down Up Enter.
    QTest::addColumn<QStringList>("steps");
    // Eight characters in the order buttonStates uses, read once after the last step; the states
    // between steps aren't compared.
    QTest::addColumn<QString>("states");
    QTest::addColumn<int>("messages");

    QTest::newRow("loaded") << QStringList{} << "00000000" << 0;
    QTest::newRow("game picked") << QStringList{"pick"} << "10000000" << 0;
    QTest::newRow("just started") << QStringList{"pick", "StartButton"} << "01111111" << 0;
    QTest::newRow("paused") << QStringList{"pick", "StartButton", "PauseButton"} << "01011111" << 0;
    QTest::newRow("resumed") << QStringList{"pick", "StartButton", "PauseButton", "ResumeButton"} << "01101111" << 0;
    // A fresh start leaves both Pause and Resume enabled. Resume can therefore be clicked without
    // a pause before it, and this ends in the same state as a real resume.
    QTest::newRow("resumed right after start") << QStringList{"pick", "StartButton", "ResumeButton"} << "01101111" << 0;
    QTest::newRow("stopped") << QStringList{"pick", "StartButton", "StopButton"} << "10000000" << 0;
    QTest::newRow("stopped while paused") << QStringList{"pick", "StartButton", "PauseButton", "StopButton"} << "10000000" << 0;
    QTest::newRow("started again") << QStringList{"pick", "StartButton", "StopButton", "StartButton"} << "01111111" << 0;
    // Picking <Default> during a run doesn't take Start away afterwards, unlike the "loaded" row,
    // where no entry has been picked and Start is off.
    QTest::newRow("<Default> picked while running, then stopped")
        << QStringList{"pick", "StartButton", "default", "StopButton"} << "10000000" << 0;
    QTest::newRow("state change moves nothing") << QStringList{"pick", "StartButton", "state"} << "01111111" << 0;
    // Whichever of the three calls of a start fails, the buttons return to the state before the
    // click and one message appears.
    QTest::newRow("failed start") << QStringList{"pick", "fail:StartEmulation", "StartButton"} << "10000000" << 1;
    QTest::newRow("failed info line") << QStringList{"pick", "fail:SetInfoLine", "StartButton"} << "10000000" << 1;
    QTest::newRow("failed mechanics") << QStringList{"pick", "fail:SetMechanicsHandling", "StartButton"} << "10000000" << 1;
    // A refused Stop, Pause or Resume leaves the buttons as they were, since the game's state
    // hasn't changed.
    QTest::newRow("failed stop") << QStringList{"pick", "StartButton", "fail:StopEmulation", "StopButton"} << "01111111" << 1;
    QTest::newRow("failed pause") << QStringList{"pick", "StartButton", "fail:SetPaused", "PauseButton"} << "01111111" << 1;
    // Pause and Resume both go through SetPaused, so the failure is planted after the pause;
    // planted earlier, it would stop the pause itself.
    QTest::newRow("failed resume")
        << QStringList{"pick", "StartButton", "PauseButton", "fail:SetPaused", "ResumeButton"} << "01011111" << 1;
}

void RunControlTest::buttonStatesFollowTheRun()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, states);
    QFETCH(int, messages);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    MessageBoxCatcher catcher;
    for (const QString &step : steps) {
        if (step == u"pick") {
            QVERIFY(pickGame(fixture.window(), QStringLiteral("Alpha")));
        } else if (step == u"default") {
            QVERIFY(pickGame(fixture.window(), QStringLiteral("<Default>")));
        } else if (step.startsWith(u"fail:")) {
            // mid(5) drops the prefix: "fail:SetPaused" gives "SetPaused". The code and the text
            // are arbitrary, because this test only counts messages.
            fixture.fake().failOn(step.mid(5), 7, QStringLiteral("refused"));
        } else if (step == u"state") {
            fixture.fake().emitStateChange(0);
            // Lets whatever the state change has queued be handled before the next step or the
            // comparison; otherwise a late effect on the buttons would go unseen.
            QCoreApplication::processEvents();
        } else {
            // The Latin-1 copy lives until the end of this statement, so the pointer stays valid
            // for the whole click.
            fixture.click(step.toLatin1().constData());
        }
    }
    // The states are compared along with the number of messages, so a row without a planted
    // failure also proves that no box appeared.
    QCOMPARE(buttonStates(fixture), states);
    QCOMPARE(catcher.messages.size(), messages);
}

void RunControlTest::startWritesInfoLineAndMechanicsFirst_data()
{
    QTest::addColumn<QString>("handleMech");
    QTest::addColumn<int>("mechanics");
    QTest::addColumn<bool>("startFails");

    QTest::newRow("initial 0") << "0" << 0 << false;
    QTest::newRow("negative") << "-7" << -7 << false;
    // Halves go to the even neighbour. Rounding away from zero would give 3 here, and cutting off
    // the fraction would give 3 instead of 4 in the next row.
    QTest::newRow("2.5 halves to 2") << "2.5" << 2 << false;
    QTest::newRow("3.5 halves to 4") << "3.5" << 4 << false;
    // The top of the signed 32-bit range; one more is refused, as the "above 32 bits" row further
    // down shows.
    QTest::newRow("largest") << "2147483647" << 2147483647 << false;
    // A start that fails must have made the same calls with the same values, as the failure only
    // comes with the last of them.
    QTest::newRow("failed start, 0") << "0" << 0 << true;
    QTest::newRow("failed start, 3.5") << "3.5" << 4 << true;
}

void RunControlTest::startWritesInfoLineAndMechanicsFirst()
{
    QFETCH(QString, handleMech);
    QFETCH(int, mechanics);
    QFETCH(bool, startFails);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(pickGame(fixture.window(), QStringLiteral("Alpha")));
    fixture.control<QLineEdit>("HandleMech")->setText(handleMech);
    if (startFails)
        fixture.fake().failOn(QStringLiteral("StartEmulation"), 1, QStringLiteral("no ROM"));
    // Opening the window and picking the game may have reached the controller too; from here on
    // the record belongs to the click.
    fixture.fake().clearCalls();
    MessageBoxCatcher catcher;
    fixture.click("StartButton");

    // Only the calls named in startCalls are compared, so others may come between them, but these
    // three must appear once each and in this order.
    QCOMPARE(fixture.fake().calls(startCalls),
             (QStringList{QStringLiteral("SetInfoLine(\"Just a text\")"),
                          QStringLiteral("SetMechanicsHandling(%1)").arg(mechanics),
                          QStringLiteral("StartEmulation(0, 99)")}));
    QCOMPARE(catcher.messages.size(), startFails ? 1 : 0);
}

void RunControlTest::failedStartShowsTheDescriptionAndMayBeRetried()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(pickGame(fixture.window(), QStringLiteral("Alpha")));
    // Stays in force until clearFailures below, so without that call the second click would fail
    // as well.
    fixture.fake().failOn(QStringLiteral("StartEmulation"), 42, QStringLiteral("The ROM set is missing."));
    MessageBoxCatcher catcher;
    fixture.click("StartButton");

    QCOMPARE(catcher.messages.size(), 1);
    QCOMPARE(catcher.messages[0].title, QStringLiteral("KaleidonTest"));
    QCOMPARE(catcher.messages[0].text, QStringLiteral("The ROM set is missing."));
    QCOMPARE(catcher.messages[0].buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(buttonStates(fixture), QStringLiteral("10000000"));

    fixture.fake().clearFailures();
    fixture.click("StartButton");
    QCOMPARE(buttonStates(fixture), QStringLiteral("01111111"));
    // Still the one message of the first attempt: the successful retry added none.
    QCOMPARE(catcher.messages.size(), 1);
}

void RunControlTest::failedStartWithoutDescriptionShowsCodeAndSentence()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(pickGame(fixture.window(), QStringLiteral("Alpha")));
    // With an empty description the user would have nothing to read, so the text must carry the
    // code, sign included, and a sentence that says so.
    fixture.fake().failOn(QStringLiteral("StartEmulation"), -70002, QString());
    MessageBoxCatcher catcher;
    fixture.click("StartButton");

    QCOMPARE(catcher.messages.size(), 1);
    const QString text = catcher.messages[0].text;
    QVERIFY2(text.contains(u"-70002"), qPrintable(text));
    QVERIFY2(text.contains(u"without a description"), qPrintable(text));
    QCOMPARE(buttonStates(fixture), QStringLiteral("10000000"));
}

void RunControlTest::startWithAMechanicsValueThatIsNoWholeNumberStartsNothing_data()
{
    QTest::addColumn<QString>("handleMech");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    // The two numbers lie one step outside the signed 32-bit range, which runs from -2147483648 to
    // 2147483647.
    QTest::newRow("above 32 bits") << "2147483648";
    QTest::newRow("below 32 bits") << "-2147483649";
}

// The start breaks off between its first and second call: the info line is sent, then the text of
// HandleMech can't be turned into a number, a message appears, and neither SetMechanicsHandling
// nor StartEmulation follows.
void RunControlTest::startWithAMechanicsValueThatIsNoWholeNumberStartsNothing()
{
    QFETCH(QString, handleMech);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(pickGame(fixture.window(), QStringLiteral("Alpha")));
    fixture.control<QLineEdit>("HandleMech")->setText(handleMech);
    fixture.fake().clearCalls();
    MessageBoxCatcher catcher;
    fixture.click("StartButton");

    QCOMPARE(catcher.messages.size(), 1);
    // Only the opening words are fixed, so the rest of the message may change without breaking the
    // test.
    QVERIFY2(catcher.messages[0].text.startsWith(u"HandleMech must be a whole number"),
             qPrintable(catcher.messages[0].text));
    // The info line was written before the value was read, and stays written.
    QCOMPARE(fixture.fake().calls(startCalls), QStringList{QStringLiteral("SetInfoLine(\"Just a text\")")});
    // The picked game stays startable, so the user can correct the value and click Start again.
    QCOMPARE(buttonStates(fixture), QStringLiteral("10000000"));
}

void RunControlTest::stopWhilePausedSendsNoPausedValue()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(startGame(fixture.window()));
    fixture.click("PauseButton");
    fixture.fake().clearCalls();
    fixture.click("StopButton");

    // The whole record is compared, not a selection, so a SetPaused(0) sent before or after the
    // stop would show.
    QCOMPARE(fixture.fake().calls(), QStringList{QStringLiteral("StopEmulation()")});
    // The controller's own value is still 1 after the stop: the window doesn't reset it on the way
    // out.
    QCOMPARE(fixture.fake().value(QStringLiteral("Paused")).toInt(), 1);
}

void RunControlTest::enterResumesAPausedGame()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(startGame(fixture.window()));
    fixture.click("PauseButton");
    auto *log = fixture.control<QWidget>("SolenoidList");
    log->setFocus();  // not a push button, so Enter goes to the default button
    fixture.fake().clearCalls();
    QTest::keyClick(log, Qt::Key_Return);

    QCOMPARE(fixture.fake().calls(), QStringList{QStringLiteral("SetPaused(0)")});
    // Only the Resume flag has fallen compared with "01011111", and Pause is back on.
    QCOMPARE(buttonStates(fixture), QStringLiteral("01101111"));

    // Resume is disabled now: Enter has nothing to click.
    fixture.fake().clearCalls();
    QTest::keyClick(log, Qt::Key_Return);
    QCOMPARE(fixture.fake().calls(), QStringList{});
}

void RunControlTest::inputQueuedDuringACallNeverRunsAfterIt_data()
{
    // While a call holds the window's thread, the user's input waits in the queue: here it is
    // posted from inside the call. A press made then must be dropped; a release still opens
    // the switch that a press before the call closed.
    QTest::addColumn<QString>("duringCall");
    // The button that receives the queued events; in the first rows it differs from the one
    // pressed to cause the call.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("events");
    // Like mustFollow, a complete call with its arguments; an empty string means there is nothing
    // to check.
    QTest::addColumn<QString>("mustNotFollow");
    QTest::addColumn<QString>("mustFollow");
    // The call runs an event loop of its own (a controller's dialog, or one pumping events while
    // it loads), so the input reaches the window during the call instead of after it.
    QTest::addColumn<bool>("runsEventLoop");

    // Runs the three cases twice, giving six rows. The suffix keeps their names apart, and addRow
    // is used because it formats the name.
    for (const bool loop : {false, true}) {
        const char *how = loop ? ", which runs an event loop" : "";
        QTest::addRow("a click on Options during Start%s", how)
            << "StartEmulation(0, 99)" << "Options" << QStringList{"press", "release"} << "ShowOptionsDialog(0)" << ""
            << loop;
        QTest::addRow("a click on Stop during Start%s", how)
            << "StartEmulation(0, 99)" << "StopButton" << QStringList{"press", "release"} << "StopEmulation()" << ""
            << loop;
        // Only a release is queued, because the matching press is the one whose SetSwitch(6, 1) is
        // being sent at that moment.
        QTest::addRow("Down released while its press is sent%s", how)
            << "SetSwitch(6, 1)" << "DownButton" << QStringList{"release"} << "" << "SetSwitch(6, 0)" << loop;
    }
}

// The observer waits for the named call and queues the row's events from inside it. Then the test
// presses the button that causes the call, gives the queue time to empty and searches the record
// for what had to follow or had to stay away.
void RunControlTest::inputQueuedDuringACallNeverRunsAfterIt()
{
    QFETCH(QString, duringCall);
    QFETCH(QString, button);
    QFETCH(QStringList, events);
    QFETCH(QString, mustNotFollow);
    QFETCH(QString, mustFollow);
    QFETCH(bool, runsEventLoop);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(pickGame(fixture.window(), QStringLiteral("Alpha")));
    // Down is enabled only during a run, while the Start rows need a game that is picked but not
    // started, since Start is off once it runs.
    if (duringCall.startsWith(u"SetSwitch"))
        QVERIFY(startGame(fixture.window()));
    auto *target = fixture.control<QPushButton>(button.toLatin1().constData());
    fixture.fake().setCallObserver([&](const QString &call) {
        // A start makes other calls first, such as SetInfoLine; input queued there would arrive at
        // the wrong moment.
        if (call != duringCall)
            return;
        // The centre lies inside the button, so a press and release there would count as a click
        // if they were let through.
        const QPointF centre = QRectF(target->rect()).center();
        for (const QString &kind : events) {
            const auto type = kind == u"press" ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
            // Posting queues the event behind the running call, where sending would deliver it at
            // once. The queue takes ownership, so the event is allocated here and not deleted. A
            // release reports no button held, as the state is the one after the event.
            QCoreApplication::postEvent(target, new QMouseEvent(type, centre, target->mapToGlobal(centre),
                                                                Qt::LeftButton, type == QEvent::MouseButtonPress
                                                                    ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton,
                                                                Qt::NoModifier));
        }
        // Delivers the queued events while the call is still on the stack; in the other rows they
        // stay queued until it has returned.
        if (runsEventLoop)
            QTest::qWait(30);
    });
    fixture.fake().clearCalls();
    const char *pressed = duringCall.startsWith(u"SetSwitch") ? "DownButton" : "StartButton";
    // The press alone sends Down's switch, while Start acts on the whole click. Down isn't
    // released here, because that release could open the switch itself and hide the loss of the
    // queued one.
    QTest::mousePress(fixture.control<QPushButton>(pressed), Qt::LeftButton);
    if (!duringCall.startsWith(u"SetSwitch"))
        QTest::mouseRelease(fixture.control<QPushButton>(pressed), Qt::LeftButton);
    // The observer refers to target, a local that ends before fixture does, so it is removed
    // before the window closes.
    fixture.fake().setCallObserver({});
    // Gives leftover input time to take effect; without the wait, the check for a call that must
    // not follow would pass too early.
    QTest::qWait(50);

    const QStringList calls = fixture.fake().calls();
    // If the call never came, no input was queued, and a missing follow-up call would prove
    // nothing.
    QVERIFY2(calls.contains(duringCall), qPrintable(calls.join(u", ")));
    if (!mustNotFollow.isEmpty())
        QVERIFY2(!calls.contains(mustNotFollow), qPrintable(calls.join(u", ")));
    if (!mustFollow.isEmpty())
        QVERIFY2(calls.contains(mustFollow), qPrintable(calls.join(u", ")));
}

// The window needs a full QApplication, which this macro creates before it runs the slots.
QTEST_MAIN(RunControlTest)
#include "test_run_control.moc"
