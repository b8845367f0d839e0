// SPDX-License-Identifier: MIT
// The keyboard in the window: Enter and the default button, Escape, and the Tab order.
#include "WindowFixture.h"

#include <QApplication>
#include <QPushButton>

namespace {

// The names of the controls the focus visits, starting where it is, for count Tab presses.
QStringList tabRing(int count)
{
    // Some widget must hold the focus before the call. Each name is noted before Tab is pressed,
    // so the result begins with the starting control, and the place the last Tab leads to is not
    // recorded.
    QStringList visited;
    for (int i = 0; i < count; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return visited;
}

// The ring as it would be with every control enabled. Tab skips disabled controls, so each row
// takes out the ones that are disabled in its state.
const QStringList fullTabOrder = {
    u"EnterButton"_qs, u"StartButton"_qs, u"StopButton"_qs, u"UpButton"_qs, u"DownButton"_qs,
    u"EscapeButton"_qs, u"SolenoidList"_qs, u"PauseButton"_qs, u"ResumeButton"_qs, u"Options"_qs,
    u"GameNames"_qs, u"About"_qs, u"EnableKeyboard"_qs, u"ShowTitle"_qs, u"ShowDMDOnly"_qs,
    u"GetMech"_qs, u"MechNo"_qs, u"ShowFrame"_qs, u"DoubleSize"_qs, u"BorderSizeX"_qs,
    u"BorderSizeY"_qs, u"WindowPosX"_qs, u"WindowPosY"_qs, u"CheckRoms"_qs, u"Pathes"_qs, u"HandleMech"_qs,
};

// Takes the names by value, so removing from them leaves the shared full order untouched.
QStringList without(QStringList names, const QStringList &skipped)
{
    for (const QString &name : skipped)
        names.removeAll(name);
    return names;
}

}  // namespace

// Each test, and each row of a table, opens its own WindowFixture, so run state, focus and
// recorded calls do not carry over. Keys go to real widgets, and the outcome is read from the
// calls the fixture's fake recorded or from the window itself.
class KeysTest : public QObject
{
    Q_OBJECT

private slots:
    void enterClicksResume_data();
    void enterClicksResume();
    void enterOnAnotherPushButtonClicksThatOne();
    void escapeDoesNotCloseTheWindow();
    void tabVisitsTheControlsInOrder_data();
    void tabVisitsTheControlsInOrder();
};

void KeysTest::enterClicksResume_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Return is the main key and Enter the one on the keypad; Qt gives them different codes, so
    // both are tried. The column holds an int, which the test casts back to Qt::Key.
    QTest::newRow("Return on the log") << "SolenoidList" << int(Qt::Key_Return);
    QTest::newRow("Enter on the log") << "SolenoidList" << int(Qt::Key_Enter);
    QTest::newRow("Return in a text box") << "HandleMech" << int(Qt::Key_Return);
    QTest::newRow("Return on a check box") << "EnableKeyboard" << int(Qt::Key_Return);
}

void KeysTest::enterClicksResume()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    WindowFixture bench;
    QVERIFY(bench.open());
    bench.window().SetRunState(1);
    bench.control<QPushButton>("ResumeButton")->setEnabled(false);  // as after a Resume

    // Disabled, the default button takes no Enter.
    auto *target = bench.control<QWidget>(focus.toLatin1());
    target->setFocus();
    // Drops the calls made by opening the window and setting the run state, leaving only what the
    // key causes.
    bench.fake().clearCalls();
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(bench.fake().calls(QStringList{u"SetPaused"_qs}).isEmpty());

    bench.control<QPushButton>("ResumeButton")->setEnabled(true);  // as after a Pause
    // Focus is set again so that the second key press starts from the same control as the first.
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    // The list must hold exactly one call, so a key press that clicked Resume twice would fail.
    // Calls other than SetPaused are filtered out.
    QCOMPARE(bench.fake().calls(QStringList{u"SetPaused"_qs}), QStringList{u"SetPaused(0)"_qs});
}

void KeysTest::enterOnAnotherPushButtonClicksThatOne()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    bench.window().SetRunState(1);
    auto *about = bench.control<QPushButton>("About");
    about->setFocus();
    bench.fake().clearCalls();
    QTest::keyClick(about, Qt::Key_Return);
    // Unfiltered, so this also shows that Resume was not clicked: its SetPaused(0) would appear in
    // the list.
    QCOMPARE(bench.fake().calls(), QStringList{u"ShowAboutDialog(1)"_qs});

    auto *pause = bench.control<QPushButton>("PauseButton");
    pause->setFocus();
    bench.fake().clearCalls();
    QTest::keyClick(pause, Qt::Key_Enter);
    // The argument tells the buttons apart: Pause sends 1 and Resume sends 0.
    QCOMPARE(bench.fake().calls(), QStringList{u"SetPaused(1)"_qs});
}

void KeysTest::escapeDoesNotCloseTheWindow()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    // Escape is tried on the log, a text box and a button, since each kind of widget may handle
    // the key itself or pass it on to the window.
    for (const char *name : {"SolenoidList", "HandleMech", "About"}) {
        QTest::keyClick(bench.control<QWidget>(name), Qt::Key_Escape);
        QVERIFY2(bench.window().isVisible(), name);
    }
    // Sent straight to the window, with no child widget in between that could take the key.
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    QVERIFY(bench.window().isVisible());
}

void KeysTest::tabVisitsTheControlsInOrder_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("ring");
    // These are left out of the ring both as loaded and when stopped; only the running row keeps
    // them.
    const QStringList runButtons = {u"EnterButton"_qs, u"StopButton"_qs, u"UpButton"_qs, u"DownButton"_qs,
                                    u"EscapeButton"_qs, u"PauseButton"_qs, u"ResumeButton"_qs};
    // ShowFrame stays disabled from load on; Start is disabled at load, since "<Default>" is picked,
    // and enabled by a stop, since the selector's text is not empty.
    QTest::newRow("as loaded") << -1 << without(fullTabOrder, runButtons + QStringList{u"StartButton"_qs, u"ShowFrame"_qs});
    QTest::newRow("running") << 1 << without(fullTabOrder, {u"StartButton"_qs, u"ShowFrame"_qs});
    QTest::newRow("stopped") << 0 << without(fullTabOrder, runButtons + QStringList{u"ShowFrame"_qs});
}

void KeysTest::tabVisitsTheControlsInOrder()
{
    QFETCH(int, state);
    QFETCH(QStringList, ring);
    WindowFixture bench;
    QVERIFY(bench.open());
    // -1 stands for leaving the window as it was after opening, with no SetRunState call at all.
    if (state >= 0)
        bench.window().SetRunState(state);
    ring.append(ring.first());  // and round again
    const qsizetype start = ring.indexOf(u"SolenoidList"_qs);
    // Rotates the ring to start and end at SolenoidList. Stopped, the ring is StartButton,
    // SolenoidList, ..., HandleMech, StartButton and start is 1: mid(1) runs from SolenoidList to
    // the second StartButton, and mid(1, 1) adds SolenoidList again. As loaded, start is 0 and the
    // second part is empty.
    QStringList expected = ring.mid(start) + ring.mid(1, start);
    bench.control<QWidget>("SolenoidList")->setFocus();
    // The expected list is one longer than the ring, so the walk must also come back to where it
    // began.
    QCOMPARE(tabRing(int(expected.size())), expected);
}

QTEST_MAIN(KeysTest)
#include "test_keys.moc"
