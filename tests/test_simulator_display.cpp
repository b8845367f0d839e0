// The simulator's display window under a real X server: its place, size and decorations follow
// the settings live, it comes and goes with the run, and its keys close the cabinet switches.
#include "DisplayWindow.h"
#include "SimulatorFixture.h"

#include <QTest>

class SimulatorDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture_ = std::make_unique<SimulatorFixture>(); }
    void cleanup() { fixture_.reset(); }

    void followsTheSettingsLive_data();
    void followsTheSettingsLive();
    void comesAndGoesWithTheRun();
    void closingItLeavesTheGameRunning();
    void keysCloseTheCabinetSwitches_data();
    void keysCloseTheCabinetSwitches();

private:
    SimulatedController &sim() { return fixture_->simulator(); }
    DisplayWindow *startShown();
    std::unique_ptr<SimulatorFixture> fixture_;
};

DisplayWindow *SimulatorDisplayTest::startShown()
{
    fixture_->start(QStringLiteral("Comet Run"));
    DisplayWindow *display = sim().displayWindow();
    if (display && !QTest::qWaitForWindowExposed(display))
        return nullptr;
    return display;
}

void SimulatorDisplayTest::followsTheSettingsLive_data()
{
    QTest::addColumn<bool>("titleShown");
    QTest::addColumn<bool>("frameShown");
    QTest::addColumn<bool>("dmdOnly");
    QTest::addColumn<bool>("doubleSized");
    QTest::addColumn<int>("border");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("size");

    // 128 x 32 dots 3 pixels apart, a strip of two rows of 12-pixel lamps a 6-pixel gap below,
    // and the border around it all. Without a title bar the frame is the window's own, 2 pixels.
    QTest::newRow("as first run") << true << true << false << false << 6 << QPoint(420, 60) << QSize(396, 138);
    QTest::newRow("display only") << true << true << true << false << 6 << QPoint(10, 20) << QSize(396, 108);
    QTest::newRow("double size") << true << true << false << true << 6 << QPoint(0, 0) << QSize(780, 264);
    QTest::newRow("double, display only") << true << true << true << true << 6 << QPoint(5, 5) << QSize(780, 204);
    QTest::newRow("no title, own frame") << false << true << false << false << 6 << QPoint(300, 200) << QSize(400, 142);
    QTest::newRow("no title, no frame") << false << false << false << false << 6 << QPoint(300, 200) << QSize(396, 138);
    QTest::newRow("no border") << true << true << true << false << 0 << QPoint(100, 100) << QSize(384, 96);
    QTest::newRow("border beyond reason") << true << true << true << false << 30000 << QPoint(100, 100)
                                          << QSize(784, 496);
}

void SimulatorDisplayTest::followsTheSettingsLive()
{
    QFETCH(bool, titleShown);
    QFETCH(bool, frameShown);
    QFETCH(bool, dmdOnly);
    QFETCH(bool, doubleSized);
    QFETCH(int, border);
    QFETCH(QPoint, place);
    QFETCH(QSize, size);

    DisplayWindow *display = startShown();
    QVERIFY(display);
    // Changed while the display is up, as the bench's check boxes and fields change them.
    sim().SetTitleShown(titleShown);
    sim().SetFrameShown(frameShown);
    sim().SetDmdOnly(dmdOnly);
    sim().SetDoubleSized(doubleSized);
    sim().SetBorderX(border);
    sim().SetBorderY(border);
    sim().SetWindowX(place.x());
    sim().SetWindowY(place.y());

    QVERIFY(display->isVisible());
    QCOMPARE(display->size(), size);
    QCOMPARE(display->pos(), place);
    QCOMPARE(display->windowFlags().testFlag(Qt::FramelessWindowHint), !titleShown);
    QCOMPARE(display->windowFlags().testFlag(Qt::WindowTitleHint), titleShown);
    QVERIFY(QTest::qWaitForWindowExposed(display));
    QCOMPARE(display->windowHandle()->geometry().size(), size);
}

void SimulatorDisplayTest::comesAndGoesWithTheRun()
{
    DisplayWindow *display = startShown();
    QVERIFY(display);
    QCoreApplication::processEvents();
    QVERIFY(display->windowTitle().contains(QStringLiteral("Comet Run")));
    sim().StopEmulation();
    QVERIFY(!display->isVisible());
    sim().SetSelectedGame(QStringLiteral("Iron Orchard"));
    sim().StartEmulation(0, 99);
    QCOMPARE(sim().displayWindow(), display);
    QVERIFY(display->isVisible());
    QCoreApplication::processEvents();
    QVERIFY(display->windowTitle().contains(QStringLiteral("Iron Orchard")));
}

void SimulatorDisplayTest::closingItLeavesTheGameRunning()
{
    DisplayWindow *display = startShown();
    QVERIFY(display);
    display->close();
    QVERIFY(!display->isVisible());
    fixture_->recorder.take();
    sim().advanceTime(150);
    QCOMPARE(fixture_->recorder.take(), QStringList({"solenoid 17 off", "solenoid 18 on"}));
}

void SimulatorDisplayTest::keysCloseTheCabinetSwitches_data()
{
    QTest::addColumn<bool>("keyboardEnabled");
    QTest::addColumn<int>("buttonNumbering");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("switchNumber");  // 0: no switch closes
    QTest::addColumn<int>("coil");

    QTest::newRow("Down") << true << 1 << int(Qt::Key_Down) << 6 << 2;
    QTest::newRow("Down, other numbering") << true << 0 << int(Qt::Key_Down) << -3 << 2;
    QTest::newRow("Escape") << true << 1 << int(Qt::Key_Escape) << 5 << 1;
    QTest::newRow("Enter, other numbering") << true << 0 << int(Qt::Key_Return) << -1 << 4;
    QTest::newRow("digit 2") << true << 1 << int(Qt::Key_2) << 12 << 10;
    QTest::newRow("keyboard off") << false << 1 << int(Qt::Key_Down) << 0 << 0;
}

void SimulatorDisplayTest::keysCloseTheCabinetSwitches()
{
    QFETCH(bool, keyboardEnabled);
    QFETCH(int, buttonNumbering);
    QFETCH(int, key);
    QFETCH(int, switchNumber);
    QFETCH(int, coil);

    SimulatorSettings kept = defaultSettings();
    kept.buttonNumbering = buttonNumbering;
    kept.keyboardEnabled = keyboardEnabled;
    fixture_->destroy();
    const SettingsStore store(fixture_->settingsFile());
    QCOMPARE(store.saveChanges(store.load(), kept), QString());
    fixture_->create();
    DisplayWindow *display = startShown();
    QVERIFY(display);
    fixture_->recorder.take();

    // Keys go straight to the display: the tests share one X server, where another test's
    // window may hold the focus at any moment.
    QTest::keyPress(display, Qt::Key(key));
    sim().advanceTime(10);
    if (switchNumber == 0) {
        for (const qint32 number : {5, 6, 7, 8, -1, -2, -3, -4})
            QCOMPARE(sim().GetSwitch(number), 0);
        QCOMPARE(fixture_->recorder.take(), QStringList());
        QTest::keyRelease(display, Qt::Key(key));
        return;
    }
    QCOMPARE(sim().GetSwitch(switchNumber), 1);
    QCOMPARE(fixture_->recorder.take(), QStringList{QStringLiteral("solenoid %1 on").arg(coil)});
    QTest::keyRelease(display, Qt::Key(key));
    QCOMPARE(sim().GetSwitch(switchNumber), 0);
}

QTEST_MAIN(SimulatorDisplayTest)
#include "test_simulator_display.moc"
