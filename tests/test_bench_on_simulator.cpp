// SPDX-License-Identifier: MIT
// The bench on the real simulator plugin, found by the facility in the build tree as a user's
// run finds it: pick a game, start it, press Down, and read the coil in the log.
#include "ControllerFacility.h"
#include "SimulatorDisplay.h"
#include "BenchWindow.h"
#include "MessageBoxCatcher.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <memory>

class BenchOnSimulatorTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { window_.reset(); }

    void startingAGameShowsTheDisplayAndFillsTheLog();
    void downButtonFiresItsCoil();

private:
    bool open();
    void pickGame(const QString &name);
    QStringList logLines() const;
    template <typename Widget>
    Widget *control(const char *name) const { return window_->findChild<Widget *>(QLatin1String(name)); }

    // No factory registered: the facility loads the simulator plugin file. Its settings file
    // lies under the test's own configuration folder (XDG_CONFIG_HOME, set by the test command).
    ControllerFacility facility_;
    std::unique_ptr<BenchWindow> window_;
};

bool BenchOnSimulatorTest::open()
{
    window_ = std::make_unique<BenchWindow>(facility_);
    MessageBoxCatcher catcher;  // a plugin that fails to load says so in a box; do not hang on it
    if (!window_->load()) {
        qWarning() << "load failed:" << catcher.texts();
        return false;
    }
    // Shown, not waited on to be active: the tests share one X server, where another test's
    // window may take the focus at any moment. Clicks and keys go straight to their control.
    window_->show();
    return QTest::qWaitForWindowExposed(window_.get());
}

void BenchOnSimulatorTest::pickGame(const QString &name)
{
    auto *games = control<QComboBox>("GameNames");
    games->setFocus();
    // The user's way through a closed drop-down: arrow keys, each one a pick.
    for (int i = 0; i < games->count() && games->currentText() != name; ++i)
        QTest::keyClick(games, Qt::Key_Down);
}

QStringList BenchOnSimulatorTest::logLines() const
{
    const QAbstractItemModel *model = control<QListView>("SolenoidList")->model();
    QStringList lines;
    for (int row = 0; model && row < model->rowCount(); ++row)
        lines << model->index(row, 0).data().toString();
    return lines;
}

void BenchOnSimulatorTest::startingAGameShowsTheDisplayAndFillsTheLog()
{
    QVERIFY(open());
    QVERIFY(control<QComboBox>("GameNames")->findText(QStringLiteral("Comet Run")) >= 0);
    pickGame(QStringLiteral("Comet Run"));
    QCOMPARE(control<QComboBox>("GameNames")->currentText(), QStringLiteral("Comet Run"));
    QTest::mouseClick(control<QPushButton>("StartButton"), Qt::LeftButton);

    QTRY_VERIFY(simulatorDisplay() && simulatorDisplay()->isVisible());
    // The attract pattern: Comet Run's four flashers in turn.
    QTRY_VERIFY(logLines().contains(QStringLiteral("Solenoid 18 is on")));
    QCOMPARE(logLines().mid(0, 3), QStringList({"Solenoid 17 is on", "Solenoid 17 is off", "Solenoid 18 is on"}));

    QTest::mouseClick(control<QPushButton>("StopButton"), Qt::LeftButton);
    QVERIFY(!simulatorDisplay()->isVisible());
    QVERIFY(control<QPushButton>("StartButton")->isEnabled());
}

void BenchOnSimulatorTest::downButtonFiresItsCoil()
{
    QVERIFY(open());
    pickGame(QStringLiteral("Comet Run"));
    QTest::mouseClick(control<QPushButton>("StartButton"), Qt::LeftButton);
    QTRY_VERIFY(!logLines().isEmpty());

    // Down closes switch 6 (or -3): Comet Run's coil 2 pulses.
    auto *down = control<QPushButton>("DownButton");
    QTest::mousePress(down, Qt::LeftButton);
    QTRY_VERIFY(logLines().contains(QStringLiteral("Solenoid 2 is on")));
    QTest::mouseRelease(down, Qt::LeftButton);
    QTRY_VERIFY(logLines().contains(QStringLiteral("Solenoid 2 is off")));
    QVERIFY(logLines().indexOf(QStringLiteral("Solenoid 2 is on")) < logLines().indexOf(QStringLiteral("Solenoid 2 is off")));

    // Closing the window while the game runs releases the simulator, which ends the run itself.
    window_->close();
    QVERIFY(!simulatorDisplay());
}

QTEST_MAIN(BenchOnSimulatorTest)
#include "test_bench_on_simulator.moc"
