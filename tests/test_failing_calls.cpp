// SPDX-License-Identifier: MIT
// A controller call that fails, from every handler that can meet one: the user sees one message
// box with the controller's description and code, the window shows what the controller holds,
// and the window goes on, so the same action works once the controller agrees again.
#include "GameRun.h"
#include "MessageBoxCatcher.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

using Step = std::function<void(WindowFixture &)>;

const qint32 failureCode = -1234;
const QString failureDescription = QStringLiteral("The controller is busy.");

void nothing(WindowFixture &) {}

Step click(const char *name)
{
    return [name](WindowFixture &bench) { bench.click(name); };
}

Step press(const char *name)
{
    return [name](WindowFixture &bench) { QTest::mousePress(bench.control<QPushButton>(name), Qt::LeftButton); };
}

Step release(const char *name)
{
    return [name](WindowFixture &bench) { QTest::mouseRelease(bench.control<QPushButton>(name), Qt::LeftButton); };
}

// A game running, with the cabinet's buttons numbered so (ButtonNumbering).
Step running(int numbering, Step then = nothing)
{
    return [numbering, then](WindowFixture &bench) {
        QVERIFY(startGame(bench.window()));
        bench.fake().setValue(QStringLiteral("ButtonNumbering"), numbering);
        then(bench);
    };
}

Step type(const char *field, const QString &text)
{
    return [field, text](WindowFixture &bench) { QTest::keyClicks(bench.control<QLineEdit>(field), text); };
}

Step clearField(const char *name)
{
    return [name](WindowFixture &bench) {
        auto *field = bench.control<QLineEdit>(name);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
    };
}

void validRomSet(WindowFixture &bench)
{
    bench.fake().setValue(QStringLiteral("CheckRomSet"), -1);
}

Step pick(const QString &game)
{
    return [game](WindowFixture &bench) { QVERIFY(pickGame(bench.window(), game)); };
}

// What the window shows of itself after the failure: a text naming the control and its value.
using Shown = std::function<QString(WindowFixture &)>;

Shown checked(const char *name)
{
    return [name](WindowFixture &bench) {
        return QStringLiteral("%1 %2, ShowFrame %3")
            .arg(QLatin1String(name), bench.control<QCheckBox>(name)->isChecked() ? u"checked" : u"unchecked",
                 bench.control<QCheckBox>("ShowFrame")->isEnabled() ? u"enabled" : u"disabled");
    };
}

Shown text(const char *name)
{
    return [name](WindowFixture &bench) {
        const QWidget *control = bench.control<QWidget>(name);
        if (const auto *label = qobject_cast<const QLabel *>(control))
            return label->text();
        return qobject_cast<const QLineEdit *>(control)->text();
    };
}

struct FailingCall
{
    const char *tag;
    Step before;          // what the user did first
    Step action;          // the action that meets the failure
    const char *failing;  // the call that fails
    Shown shown = {};     // what the window shows after the failure, if anything in particular
    QString expected = {};
    Step retry = {};      // the same action again, once the controller agrees (default: action)
};

const FailingCall failingCalls[] = {
    // Game selection (GameNames).
    {"picking a game", nothing, pick(QStringLiteral("beta")), "SetSelectedGame"},
    // Run control.
    {"Stop", running(1), click("StopButton"), "StopEmulation"},
    {"Pause", running(1), click("PauseButton"), "SetPaused"},
    {"Resume", running(1, click("PauseButton")), click("ResumeButton"), "SetPaused"},
    {"Start: info line", running(1, click("StopButton")), click("StartButton"), "SetInfoLine"},
    {"Start: mechanics", running(1, click("StopButton")), click("StartButton"), "SetMechanicsHandling"},
    // Settings edits: a refused flag shows the controller's value again; typed text stays.
    {"EnableKeyboard", nothing, click("EnableKeyboard"), "SetKeyboardEnabled", checked("EnableKeyboard"),
     "EnableKeyboard unchecked, ShowFrame disabled"},
    {"ShowDMDOnly", nothing, click("ShowDMDOnly"), "SetDmdOnly", checked("ShowDMDOnly"),
     "ShowDMDOnly unchecked, ShowFrame disabled"},
    {"ShowTitle", nothing, click("ShowTitle"), "SetTitleShown", checked("ShowTitle"),
     "ShowTitle checked, ShowFrame disabled"},
    {"ShowTitle unchecked", click("ShowTitle"), click("ShowTitle"), "SetTitleShown", checked("ShowTitle"),
     "ShowTitle unchecked, ShowFrame enabled"},
    {"ShowFrame", click("ShowTitle"), click("ShowFrame"), "SetFrameShown", checked("ShowFrame"),
     "ShowFrame checked, ShowFrame enabled"},
    {"DoubleSize", nothing, click("DoubleSize"), "SetDoubleSized", checked("DoubleSize"),
     "DoubleSize unchecked, ShowFrame disabled"},
    {"typing a number", clearField("BorderSizeX"), type("BorderSizeX", QStringLiteral("7")), "SetBorderX",
     text("BorderSizeX"), QStringLiteral("7")},
    // The cabinet buttons: one gesture, press and release, shows one message however many of
    // its calls fail.
    {"Down: numbering", running(1), click("DownButton"), "ButtonNumbering"},
    {"Enter: switch", running(1), click("EnterButton"), "SetSwitch"},
    {"Escape toggle: reading it", running(0), click("EscapeButton"), "GetSwitch"},
    {"Escape toggle: writing it", running(0), click("EscapeButton"), "SetSwitch"},
    {"Up: release only", running(0, press("UpButton")), release("UpButton"), "SetSwitch", {}, {},
     click("UpButton")},
    // Dialogs and queries: a failing refresh after a dialog is the dialog's failure.
    {"Options", nothing, click("Options"), "ShowOptionsDialog"},
    {"Pathes", nothing, click("Pathes"), "ShowPathsDialog"},
    {"About", nothing, click("About"), "ShowAboutDialog"},
    {"refresh after Options", nothing, click("Options"), "RomPath"},
    {"refresh after Pathes", nothing, click("Pathes"), "WindowY"},
    {"Check ROMS", validRomSet, click("CheckRoms"), "CheckRomSet"},
    {"GetMech", nothing, click("GetMech"), "MechValue", text("MechResult"), QString()},
};

}  // namespace

class FailingCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void aFailingCallShowsOneBoxAndTheWindowGoesOn_data();
    void aFailingCallShowsOneBoxAndTheWindowGoesOn();
};

void FailingCallsTest::aFailingCallShowsOneBoxAndTheWindowGoesOn_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(failingCalls)); ++row)
        QTest::newRow(failingCalls[row].tag) << row;
}

void FailingCallsTest::aFailingCallShowsOneBoxAndTheWindowGoesOn()
{
    QFETCH(int, row);
    const FailingCall &failure = failingCalls[row];
    const QString failing = QLatin1String(failure.failing);

    WindowFixture bench;
    bench.fake().setValue(QStringLiteral("TitleShown"), 1);  // so that a click on ShowTitle frees ShowFrame
    QVERIFY(bench.open());
    failure.before(bench);
    if (QTest::currentTestFailed())
        return;
    MessageBoxCatcher catcher;
    bench.fake().failOn(failing, failureCode, failureDescription);
    failure.action(bench);

    QTRY_COMPARE(catcher.messages.size(), 1);
    const CaughtMessage &message = catcher.messages[0];
    QCOMPARE(message.title, u"KaleidonTest");
    QCOMPARE(message.buttons, QStringList{u"OK"_qs});
    QVERIFY2(message.text.contains(failureDescription), qPrintable(message.text));
    QVERIFY2(message.text.contains(QString::number(failureCode)), qPrintable(message.text));
    QVERIFY2(!message.text.contains(u"ROM set is invalid"), qPrintable(message.text));
    if (failure.shown)
        QCOMPARE(failure.shown(bench), failure.expected);
    QVERIFY(bench.window().isVisible());

    // The window goes on: once the controller agrees, the same action makes the same call.
    bench.fake().clearFailures();
    bench.fake().clearCalls();
    (failure.retry ? failure.retry : failure.action)(bench);
    QVERIFY2(!bench.fake().calls(QStringList{failing}).isEmpty(), qPrintable(bench.fake().calls().join(u", ")));
    QCOMPARE(catcher.messages.size(), 1);
}

QTEST_MAIN(FailingCallsTest)
#include "test_failing_calls.moc"
