// SPDX-License-Identifier: MIT
// Scripts in the window: a session recorded in the window on the simulator plugin plays back
// headless, with kaleidon-check on the simulator's deterministic identifier, with no difference,
// also when its buttons were clicked quicker than the controller answers;
// a script played in the window makes the controller calls of its steps, in order, a switch
// the window has no button for among them, shows its presses, and takes no input but Stop.
#include "BenchWindow.h"
#include "WindowFixture.h"
#include "ControllerFacility.h"
#include "MessageBoxCatcher.h"
#include "ScriptPlayer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds a cabinet button down until its coil has fired and the controller has gone quiet, then lets go.
void pressAndRelease(QWidget *button)
{
    QTest::mousePress(button, Qt::LeftButton);
    QTest::qWait(500);
    QTest::mouseRelease(button, Qt::LeftButton);
    QTest::qWait(300);
}

}  // namespace

class TestScriptWindow : public QObject
{
    Q_OBJECT

private slots:
    void recordedSessionPlaysBackHeadless_data();
    void recordedSessionPlaysBackHeadless();
    void playedScriptMakesItsCallsInOrder();
    void stopEndsThePlayback();
    void aRecordingGoesWhereItWasNamed();

private:
    template <typename Widget>
    Widget *control(const char *name) const { return window_->findChild<Widget *>(QLatin1String(name)); }

    ControllerFacility facility_;
    std::unique_ptr<BenchWindow> window_;
};

void TestScriptWindow::recordedSessionPlaysBackHeadless_data()
{
    QTest::addColumn<bool>("quick");
    QTest::addColumn<int>("steps");
    QTest::newRow("buttons held a moment") << false << 8;
    // Released before the coil has fired: no quiet between a press and its release.
    QTest::newRow("quick clicks") << true << 8;
}

void TestScriptWindow::recordedSessionPlaysBackHeadless()
{
    QFETCH(bool, quick);
    QFETCH(int, steps);
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("session.jsonl"));
    SupervisorOptions isolated;
    isolated.isolated = true;
    window_ = std::make_unique<BenchWindow>(facility_, isolated);
    window_->recordScript(scriptFile);
    {
        MessageBoxCatcher catcher;
        QVERIFY2(window_->load(), qPrintable(catcher.texts().join(u'\n')));
    }
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

    auto *games = control<QComboBox>("GameNames");
    games->setFocus();
    QTest::keyClick(games, Qt::Key_Down);  // "<Default>" -> "Comet Run", one pick
    QCOMPARE(games->currentText(), QStringLiteral("Comet Run"));
    QTest::mouseClick(control<QPushButton>("StartButton"), Qt::LeftButton);
    QVERIFY(control<QPushButton>("StopButton")->isEnabled());
    QTest::qWait(1000);  // the attract pattern goes round: its flashers run on their own
    auto *up = control<QPushButton>("UpButton");
    auto *down = control<QPushButton>("DownButton");
    if (quick) {
        QTest::mouseClick(up, Qt::LeftButton);
        QTest::qWait(300);
        QTest::mouseClick(down, Qt::LeftButton);
        QTest::qWait(300);
    } else {
        pressAndRelease(up);
        pressAndRelease(down);
    }
    QTest::mouseClick(control<QCheckBox>("EnableKeyboard"), Qt::LeftButton);
    QTest::qWait(300);
    QTest::mouseClick(control<QPushButton>("StopButton"), Qt::LeftButton);
    QTest::qWait(300);
    window_->close();
    QCOMPARE(window_->saveRecording(), QString());
    window_.reset();

    const QString script = QString::fromUtf8(readFile(scriptFile));
    QVERIFY2(script.contains(QStringLiteral("\"ignoreSolenoids\":[17,18,19,20]")), qPrintable(script));
    const QString golden = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("session.golden.jsonl"))));
    if (!quick)
        QVERIFY2(golden.contains(QStringLiteral("\"did\":\"switch 7 closed\",\"saw\":[\"Solenoid 3 is on\",\"Solenoid 3 is off\"]")),
                 qPrintable(golden));

    QProcess check;
    check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    check.start(QStringLiteral(KALEIDON_CHECK_EXECUTABLE),
                {QStringLiteral("--script"), scriptFile, QStringLiteral("--program-id"),
                 QStringLiteral("Kaleidon.Simulator.Deterministic")});
    QVERIFY(check.waitForFinished(120000));
    const QString table = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(check.exitCode() == 0, qPrintable(table + script + golden));
    QVERIFY2(table.contains(QStringLiteral("%1 steps: %1 passed, 0 failed").arg(steps)), qPrintable(table + script + golden));
}

namespace {

script::Script parsed(const QByteArray &text)
{
    const script::ParseResult result = script::parse(text);
    if (!result.script)
        qFatal("the test's script does not parse: %s", qPrintable(result.error));
    return *result.script;
}

const QStringList everyStepCall = {
    "SetSelectedGame", "SetInfoLine", "SetMechanicsHandling", "StartEmulation", "StopEmulation", "SetPaused",
    "SetSwitch", "GetSwitch", "SetBorderX", "SetDmdOnly", "MechValue",
};

}  // namespace

void TestScriptWindow::playedScriptMakesItsCallsInOrder()
{
    WindowFixture fixture;
    fixture.fake().setValue(QStringLiteral("Mech0"), 42);
    QVERIFY(fixture.open());
    fixture.fake().clearCalls();
    BenchWindow &window = fixture.window();
    QSignalSpy finished(&window, &BenchWindow::scriptFinished);
    auto *down = fixture.control<QPushButton>("DownButton");
    bool downShownPressed = false;
    // Looked at while the script holds switch 6: the Down button shows the press.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { downShownPressed = downShownPressed || down->isDown(); });
    watch.start(5);
    window.playScript(parsed(
        "{\"kaleidonScript\":1,\"game\":\"Alpha\",\"settleMs\":20}\n"
        "{\"do\":\"start\",\"mechanics\":2}\n"
        "{\"do\":\"switch\",\"number\":13,\"closed\":true}\n"
        "{\"do\":\"switch\",\"number\":6,\"closed\":true}\n"
        "{\"do\":\"switch\",\"number\":6,\"closed\":false}\n"
        "{\"do\":\"switch\",\"number\":13,\"closed\":false}\n"
        "{\"do\":\"readSwitch\",\"number\":13}\n"
        "{\"do\":\"setting\",\"name\":\"BorderX\",\"value\":7}\n"
        "{\"do\":\"setting\",\"name\":\"DmdOnly\",\"value\":1}\n"
        "{\"do\":\"readMech\",\"number\":0}\n"
        "{\"do\":\"pause\"}\n"
        "{\"do\":\"wait\",\"ms\":300}\n"
        "{\"do\":\"resume\"}\n"
        "{\"do\":\"stop\"}\n"));
    QTest::qWait(600);  // mid-script: a click on Pause is not the script's, and is not taken
    QTest::mouseClick(fixture.control<QPushButton>("PauseButton"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toInt(), 13);
    QCOMPARE(fixture.fake().calls(everyStepCall),
             QStringList({"SetSelectedGame(\"Alpha\")", "SetInfoLine(\"Just a text\")", "SetMechanicsHandling(2)",
                          "StartEmulation(0, 99)", "SetSwitch(13, 1)", "SetSwitch(6, 1)", "SetSwitch(6, 0)",
                          "SetSwitch(13, 0)", "GetSwitch(13)", "SetBorderX(7)", "SetDmdOnly(1)", "MechValue(0)",
                          "SetPaused(1)", "SetPaused(0)", "StopEmulation()"}));
    QVERIFY(downShownPressed);
    QVERIFY(!down->isDown());
    QCOMPARE(fixture.control<QLineEdit>("BorderSizeX")->text(), QStringLiteral("7"));
    QVERIFY(fixture.control<QCheckBox>("ShowDMDOnly")->isChecked());
    QCOMPARE(fixture.control<QLabel>("MechResult")->text(), QStringLiteral("42"));
    QVERIFY(!window.playingScript());
}

void TestScriptWindow::stopEndsThePlayback()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    BenchWindow &window = fixture.window();
    QSignalSpy finished(&window, &BenchWindow::scriptFinished);
    window.playScript(parsed("{\"kaleidonScript\":1,\"game\":\"Alpha\"}\n"
                             "{\"do\":\"start\"}\n"
                             "{\"do\":\"wait\",\"ms\":5000}\n"
                             "{\"do\":\"switch\",\"number\":12,\"closed\":true}\n"));
    QTRY_VERIFY(fixture.control<QPushButton>("StopButton")->isEnabled());
    QTest::qWait(ScriptPlayer::stepPaceMs + 500);  // into the long wait of step 2
    fixture.fake().clearCalls();
    QTest::mouseClick(fixture.control<QPushButton>("StopButton"), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 2);
    QTest::qWait(300);
    QCOMPARE(fixture.fake().calls(everyStepCall), QStringList{"StopEmulation()"});
    // The window is the user's again.
    QTest::mouseClick(fixture.control<QPushButton>("StartButton"), Qt::LeftButton);
    QVERIFY(fixture.fake().calls(everyStepCall).contains("StartEmulation(0, 99)"));
}

// A recording named relative to the folder the bench started in goes there, whatever folder the
// process is in when the window closes: a controller in the bench's own process may change it.
void TestScriptWindow::aRecordingGoesWhereItWasNamed()
{
    QTemporaryDir started, changedTo;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(started.path()));
    window_ = std::make_unique<BenchWindow>(facility_, SupervisorOptions{});  // in-process
    window_->recordScript(QStringLiteral("session.jsonl"));
    QVERIFY(window_->load());
    window_->show();
    QVERIFY(QDir::setCurrent(changedTo.path()));  // as the controller's chdir() would
    window_->close();
    const QString error = window_->saveRecording();
    window_.reset();
    QDir::setCurrent(before);
    QCOMPARE(error, QString());
    QVERIFY(QFile::exists(started.filePath(QStringLiteral("session.jsonl"))));
    QVERIFY(QFile::exists(started.filePath(QStringLiteral("session.golden.jsonl"))));
    QVERIFY(!QFile::exists(changedTo.filePath(QStringLiteral("session.jsonl"))));
}

QTEST_MAIN(TestScriptWindow)
#include "test_script_window.moc"
