// SPDX-License-Identifier: MIT
// Scripts in the window: a session recorded in the window on the simulator plugin plays back
// headless, with kaleidon-check on the simulator's deterministic identifier, with no difference.
#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "MessageBoxCatcher.h"

#include <QCheckBox>
#include <QComboBox>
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

// Holds a cabinet button down for a moment, as a person does, then lets go.
void pressAndRelease(QWidget *button)
{
    QTest::mousePress(button, Qt::LeftButton);
    QTest::qWait(150);
    QTest::mouseRelease(button, Qt::LeftButton);
    QTest::qWait(300);
}

}  // namespace

class TestScriptWindow : public QObject
{
    Q_OBJECT

private slots:
    void recordedSessionPlaysBackHeadless();

private:
    template <typename Widget>
    Widget *control(const char *name) const { return window_->findChild<Widget *>(QLatin1String(name)); }

    ControllerFacility facility_;
    std::unique_ptr<BenchWindow> window_;
};

void TestScriptWindow::recordedSessionPlaysBackHeadless()
{
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("session.jsonl"));
    window_ = std::make_unique<BenchWindow>(facility_, SupervisorOptions{true, {}, {}});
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
    pressAndRelease(control<QPushButton>("UpButton"));
    pressAndRelease(control<QPushButton>("DownButton"));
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
    QVERIFY2(golden.contains(QStringLiteral("\"did\":\"switch 7 closed\",\"saw\":[\"Solenoid 3 is on\",\"Solenoid 3 is off\"]")),
             qPrintable(golden));

    QProcess check;
    check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    check.start(QStringLiteral(KALEIDON_CHECK_EXECUTABLE),
                {QStringLiteral("--script"), scriptFile, QStringLiteral("--program-id"),
                 QStringLiteral("Kaleidon.Simulator.Deterministic")});
    QVERIFY(check.waitForFinished(120000));
    const QString table = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(check.exitCode() == 0, qPrintable(script + golden + table));
    QVERIFY2(table.contains(QStringLiteral("8 steps: 8 passed, 0 failed")), qPrintable(script + golden + table));
}

QTEST_MAIN(TestScriptWindow)
#include "test_script_window.moc"
