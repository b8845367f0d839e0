// SPDX-License-Identifier: MIT
// The cabinet buttons: mouse presses close switches, releases open them, by the button numbering.
#include "CabinetButton.h"
#include "GameRun.h"
#include "MessageBoxCatcher.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>

namespace {

// Sends mouse, keyboard and accessibility input to the four cabinet buttons and compares the exact
// calls a fake controller records. All tests but the one on disabled buttons go through
// RunningCabinet, which opens the window, starts a game and empties the record; its press and
// release empty it again and return the switch calls of their own half of a gesture. A press or
// release reads ButtonNumbering before it touches a switch: a non-zero value selects switches 5 to
// 8, zero selects -1 to -4. Tests that set no numbering expect 5 to 8, so they depend on the fake
// starting with a non-zero value.
const QStringList switchCalls = {QStringLiteral("ButtonNumbering"), QStringLiteral("GetSwitch"),
                                 QStringLiteral("SetSwitch")};
const char *const cabinetButtons[] = {"EscapeButton", "DownButton", "UpButton", "EnterButton"};

struct RunningCabinet
{
    WindowFixture fixture;

    // Must succeed before a button is used: the cabinet buttons are disabled until a game runs.
    // The calls made by opening and starting are dropped, so a test that reads the record directly
    // sees its own input only.
    bool open()
    {
        if (!fixture.open() || !startGame(fixture.window()))
            return false;
        fixture.fake().clearCalls();
        return true;
    }
    QPushButton *button(const char *name) { return fixture.control<QPushButton>(name); }
    // The switch calls made by pressing (or releasing) a button.
    QStringList press(const char *name, Qt::MouseButton mouseButton = Qt::LeftButton)
    {
        // Without this the result would still hold the calls of the step before, and the exact
        // comparisons in the tests would fail.
        fixture.fake().clearCalls();
        QTest::mousePress(button(name), mouseButton);
        return fixture.fake().calls(switchCalls);
    }
    QStringList release(const char *name, Qt::MouseButton mouseButton = Qt::LeftButton)
    {
        fixture.fake().clearCalls();
        QTest::mouseRelease(button(name), mouseButton);
        return fixture.fake().calls(switchCalls);
    }
    // Builds the key under which the fake keeps a switch: -2 reads "Switch-2", the same key a test
    // sets to choose the state before a press.
    int switchState(qint32 number) { return fixture.fake().value(QStringLiteral("Switch%1").arg(number)).toInt(); }
};

}  // namespace

class CabinetButtonsTest : public QObject
{
    Q_OBJECT

private slots:
    void pressClosesAndReleaseOpensTheNumberedSwitch_data();
    void pressClosesAndReleaseOpensTheNumberedSwitch();
    void escapeTogglesItsSwitchWithoutNumbering_data();
    void escapeTogglesItsSwitchWithoutNumbering();
    void releaseFollowsTheNumberingOfItsOwnMoment();
    void doubleClickCountsAsAPress();
    void keyboardActivationSendsNothing();
    void disabledButtonsSendNothing();
    void aRefusedPressIsReleasedWithoutASecondMessage_data();
    void aRefusedPressIsReleasedWithoutASecondMessage();
    void theAccessiblePressActionClicksAsTheMouseDoes();
};

void CabinetButtonsTest::pressClosesAndReleaseOpensTheNumberedSwitch_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("numbering");
    QTest::addColumn<QStringList>("press");
    QTest::addColumn<QStringList>("release");

    // Puts the numbering read in front of both lists and derives the release from the number. The
    // row for DownButton with numbering 0 expects ButtonNumbering(), SetSwitch(-3, 1) on the press
    // and ButtonNumbering(), SetSwitch(-3, 0) on the release.
    const auto row = [](const char *button, int numbering, QStringList press, qint32 number) {
        QTest::addRow("%s, numbering %d", button, numbering)
            << QByteArray(button) << numbering << (QStringList{"ButtonNumbering()"} + press)
            << QStringList{"ButtonNumbering()", QStringLiteral("SetSwitch(%1, 0)").arg(number)};
    };
    row("EscapeButton", 1, {"SetSwitch(5, 1)"}, 5);
    row("DownButton", 1, {"SetSwitch(6, 1)"}, 6);
    row("UpButton", 1, {"SetSwitch(7, 1)"}, 7);
    row("EnterButton", 1, {"SetSwitch(8, 1)"}, 8);
    row("EscapeButton", 0, {"GetSwitch(-2)", "SetSwitch(-2, 1)"}, -2);  // open, so the toggle closes it
    row("DownButton", 0, {"SetSwitch(-3, 1)"}, -3);
    row("UpButton", 0, {"SetSwitch(-4, 1)"}, -4);
    row("EnterButton", 0, {"SetSwitch(-1, 1)"}, -1);
    row("EscapeButton", -7, {"SetSwitch(5, 1)"}, 5);  // any non-zero value numbers 5 to 8
}

void CabinetButtonsTest::pressClosesAndReleaseOpensTheNumberedSwitch()
{
    QFETCH(QByteArray, button);
    QFETCH(int, numbering);
    QFETCH(QStringList, press);
    QFETCH(QStringList, release);

    RunningCabinet cabinet;
    QVERIFY(cabinet.open());
    cabinet.fixture.fake().setValue(QStringLiteral("ButtonNumbering"), numbering);
    // Every mouse button works alike, and every press and release reads the numbering anew.
    for (Qt::MouseButton mouseButton : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // For Escape with numbering 0 each round depends on the one before: the release has to
        // leave switch -2 open, or the next press would read it as closed and send SetSwitch(-2,
        // 0) instead.
        QCOMPARE(cabinet.press(button, mouseButton), press);
        QCOMPARE(cabinet.release(button, mouseButton), release);
    }
}

void CabinetButtonsTest::escapeTogglesItsSwitchWithoutNumbering_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("afterPress");
    QTest::newRow("closed: the press opens it") << 1 << 0;
    QTest::newRow("open: the press closes it") << 0 << 1;
}

void CabinetButtonsTest::escapeTogglesItsSwitchWithoutNumbering()
{
    QFETCH(int, before);
    QFETCH(int, afterPress);

    RunningCabinet cabinet;
    QVERIFY(cabinet.open());
    cabinet.fixture.fake().setValue(QStringLiteral("ButtonNumbering"), 0);
    cabinet.fixture.fake().setValue(QStringLiteral("Switch-2"), before);

    // The press writes the opposite of what it reads: with "Switch-2" at 1, GetSwitch(-2) is
    // followed by SetSwitch(-2, 0).
    QCOMPARE(cabinet.press("EscapeButton"),
             (QStringList{"ButtonNumbering()", "GetSwitch(-2)", QStringLiteral("SetSwitch(-2, %1)").arg(afterPress)}));
    QCOMPARE(cabinet.switchState(-2), afterPress);
    // The release neither reads nor toggles. It writes 0 even when the press has already opened
    // the switch, so both rows end with the switch open.
    QCOMPARE(cabinet.release("EscapeButton"), (QStringList{"ButtonNumbering()", "SetSwitch(-2, 0)"}));
    QCOMPARE(cabinet.switchState(-2), 0);
}

void CabinetButtonsTest::releaseFollowsTheNumberingOfItsOwnMoment()
{
    RunningCabinet cabinet;
    QVERIFY(cabinet.open());
    QCOMPARE(cabinet.press("DownButton"), (QStringList{"ButtonNumbering()", "SetSwitch(6, 1)"}));
    // Changed while the button is held, so that press and release fall under different numberings.
    cabinet.fixture.fake().setValue(QStringLiteral("ButtonNumbering"), 0);
    QCOMPARE(cabinet.release("DownButton"), (QStringList{"ButtonNumbering()", "SetSwitch(-3, 0)"}));
    QCOMPARE(cabinet.switchState(6), 1);  // the switch closed by the press stays closed
}

void CabinetButtonsTest::doubleClickCountsAsAPress()
{
    RunningCabinet cabinet;
    QVERIFY(cabinet.open());
    // Through the window, as the system delivers it: press, release, double click, release.
    QPushButton *up = cabinet.button("UpButton");
    // The event goes to the native window and not to the button, so the position has to be in
    // window coordinates; mapTo turns the button's centre into them.
    QTest::mouseDClick(cabinet.fixture.window().windowHandle(), Qt::LeftButton, {},
                       up->mapTo(&cabinet.fixture.window(), up->rect().center()));
    const QStringList sets = cabinet.fixture.fake().calls({QStringLiteral("SetSwitch")});
    // The third call comes from the double-click event. If that did not count as a press, the last
    // release would open a switch that nothing had closed again.
    QCOMPARE(sets, (QStringList{"SetSwitch(7, 1)", "SetSwitch(7, 0)", "SetSwitch(7, 1)", "SetSwitch(7, 0)"}));
}

void CabinetButtonsTest::keyboardActivationSendsNothing()
{
    RunningCabinet cabinet;
    QVERIFY(cabinet.open());
    for (const char *name : cabinetButtons) {
        QPushButton *button = cabinet.button(name);
        button->setFocus();
        // Checked so that an empty record means the button ignored the key, not that the focus was
        // elsewhere.
        QVERIFY(button->hasFocus());
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(button, key);
        // Asks for calls of every name, not just the switch calls. The record is not emptied
        // between buttons, so a call caused by any earlier key would fail here too.
        QCOMPARE(cabinet.fixture.fake().calls(), QStringList{});
    }
}

void CabinetButtonsTest::disabledButtonsSendNothing()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());  // stopped: the cabinet buttons are disabled
    // Opening the window may leave calls in the record; the check at the end needs it empty from
    // here on.
    fixture.fake().clearCalls();
    for (const char *name : cabinetButtons) {
        auto *button = fixture.control<QPushButton>(name);
        QVERIFY(!button->isEnabled());
        for (Qt::MouseButton mouseButton : {Qt::LeftButton, Qt::RightButton}) {
            QTest::mousePress(button, mouseButton);
            QTest::mouseRelease(button, mouseButton);
        }
    }
    // One check covers all eight clicks, four buttons by two mouse buttons, since nothing empties
    // the record in between.
    QCOMPARE(fixture.fake().calls(), QStringList{});
}

void CabinetButtonsTest::aRefusedPressIsReleasedWithoutASecondMessage_data()
{
    QTest::addColumn<bool>("releaseRefusedToo");
    QTest::newRow("the release is taken") << false;
    QTest::newRow("the release is refused too") << true;
}

void CabinetButtonsTest::aRefusedPressIsReleasedWithoutASecondMessage()
{
    QFETCH(bool, releaseRefusedToo);
    RunningCabinet cabinet;
    QVERIFY(cabinet.open());
    // Has to exist before the refused press, so that the message box it brings up is caught and
    // counted.
    MessageBoxCatcher catcher;
    cabinet.fixture.fake().failOn(QStringLiteral("SetSwitch"), 3, QStringLiteral("The switch matrix is not answering."));
    cabinet.press("DownButton");
    QCOMPARE(catcher.messages.size(), 1);
    // Both rows expect the same calls and the same single message afterwards; only the
    // controller's answer to the release differs.
    if (!releaseRefusedToo)
        cabinet.fixture.fake().clearFailures();
    // The switch may have closed all the same: the release opens it, and the gesture's one
    // message has been told.
    QCOMPARE(cabinet.release("DownButton"), QStringList({"ButtonNumbering()", "SetSwitch(6, 0)"}));
    // Gives a late second message box time to appear before the count is read again.
    QTest::qWait(50);
    QCOMPARE(catcher.messages.size(), 1);
    // The next gesture is whole again, and speaks for itself.
    cabinet.fixture.fake().clearFailures();
    QCOMPARE(cabinet.press("DownButton"), QStringList({"ButtonNumbering()", "SetSwitch(6, 1)"}));
    QCOMPARE(cabinet.release("DownButton"), QStringList({"ButtonNumbering()", "SetSwitch(6, 0)"}));
    cabinet.fixture.fake().failOn(QStringLiteral("SetSwitch"), 3, QStringLiteral("The switch matrix is not answering."));
    cabinet.press("UpButton");
    cabinet.release("UpButton");
    QTest::qWait(50);
    // Press and release were both refused in this last gesture, yet it adds only one message: one
    // from the first gesture and one from this make 2.
    QCOMPARE(catcher.messages.size(), 2);
}

void CabinetButtonsTest::theAccessiblePressActionClicksAsTheMouseDoes()
{
    RunningCabinet cabinet;
    QVERIFY(cabinet.open());
    FakeController &fake = cabinet.fixture.fake();
    // The numbers are those of a non-zero numbering, which the fake has from the start here.
    const std::pair<const char *, qint32> switches[] = {
        {"EscapeButton", 5}, {"DownButton", 6}, {"UpButton", 7}, {"EnterButton", 8}};
    for (const auto &[name, number] : switches) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(cabinet.button(name));
        QCOMPARE(node->role(), QAccessible::Button);
        QAccessibleActionInterface *actions = node->actionInterface();
        QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        fake.clearCalls();
        actions->doAction(QAccessibleActionInterface::pressAction());
        // The switch closes at once, stays closed a moment with the button shown down, then opens.
        QCOMPARE(fake.calls(switchCalls), (QStringList{"ButtonNumbering()", QStringLiteral("SetSwitch(%1, 1)").arg(number)}));
        QVERIFY(node->state().pressed);
        // The record is kept since the action, so it grows from the two calls of the press to four
        // when the delayed release has run; mid(2) below then skips the press.
        QTRY_COMPARE(fake.calls(switchCalls).size(), 4);
        QCOMPARE(fake.calls(switchCalls).mid(2), (QStringList{"ButtonNumbering()", QStringLiteral("SetSwitch(%1, 0)").arg(number)}));
        QVERIFY(!node->state().pressed);
    }
    // Disabled, as after Stop, the action presses nothing.
    cabinet.fixture.click("StopButton");
    fake.clearCalls();
    QAccessible::queryAccessibleInterface(cabinet.button("DownButton"))->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    // Twice the hold time, so that a delayed release would be recorded as well as an immediate
    // press.
    QTest::qWait(CabinetButton::pressActionHoldMilliseconds * 2);
    QCOMPARE(fake.calls(switchCalls), QStringList{});
}

QTEST_MAIN(CabinetButtonsTest)
#include "test_cabinet_buttons.moc"
