// SPDX-License-Identifier: MIT
// The simulator's display window under a real X server: its place, size and decorations follow
// the settings live on the window it has, it draws only what changed, its dots are even at every
// scale, it comes and goes with the run, and its keys close the cabinet switches.
#include "DisplayWindow.h"
#include "SimulatorFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Records what a widget goes through: its paints (the area each repaints), shows and title changes.
class WidgetEvents : public QObject
{
public:
    explicit WidgetEvents(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRect> paints;
    int shows = 0;
    int titleChanges = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            paints << static_cast<QPaintEvent *>(event)->rect();
        else if (event->type() == QEvent::Show)
            ++shows;
        else if (event->type() == QEvent::WindowTitleChange)
            ++titleChanges;
        return false;
    }
};

// The smallest rectangle holding every pixel of area that is not black: the lamps of the matrix.
QRect lampBounds(const QImage &image, const QRect &area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Whether the pixels of area repeat after step pixels along (dx, dy).
bool repeats(const QImage &image, const QRect &area, int step, bool across)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint next = across ? QPoint(x + step, y) : QPoint(x, y + step);
            if (image.rect().contains(next) && image.pixel(x, y) != image.pixel(next))
                return false;
        }
    }
    return true;
}

// Whether area is made of blocks of factor x factor equal pixels, as a picture blown up to a
// larger scale is.
bool blownUp(const QImage &image, const QRect &area, int factor)
{
    for (int offset = 0; offset < factor * factor; ++offset) {
        const int ox = offset % factor, oy = offset / factor;
        bool blocks = true;
        for (int y = area.top() + oy; blocks && y + factor <= area.bottom(); y += factor) {
            for (int x = area.left() + ox; blocks && x + factor <= area.right(); x += factor) {
                for (int i = 0; blocks && i < factor * factor; ++i)
                    blocks = image.pixel(x + i % factor, y + i / factor) == image.pixel(x, y);
            }
        }
        if (blocks)
            return true;
    }
    return false;
}

}  // namespace

class SimulatorDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture_ = std::make_unique<SimulatorFixture>(); }
    void cleanup() { fixture_.reset(); }

    void followsTheSettingsLive_data();
    void followsTheSettingsLive();
    void settingsApplyOnTheWindowAsItStands_data();
    void settingsApplyOnTheWindowAsItStands();
    void drawsOnlyWhatChanged();
    void dotsAreWholeAndEvenAtEveryScale_data();
    void dotsAreWholeAndEvenAtEveryScale();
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

void SimulatorDisplayTest::settingsApplyOnTheWindowAsItStands_data()
{
    using Change = std::function<void(SimulatedController &)>;
    QTest::addColumn<Change>("change");

    QTest::newRow("border X") << Change([](SimulatedController &sim) { sim.SetBorderX(12); });
    QTest::newRow("border Y") << Change([](SimulatedController &sim) { sim.SetBorderY(0); });
    QTest::newRow("window X") << Change([](SimulatedController &sim) { sim.SetWindowX(100); });
    QTest::newRow("window Y") << Change([](SimulatedController &sim) { sim.SetWindowY(7); });
    QTest::newRow("display only") << Change([](SimulatedController &sim) { sim.SetDmdOnly(1); });
    QTest::newRow("double size") << Change([](SimulatedController &sim) { sim.SetDoubleSized(1); });
    QTest::newRow("frame") << Change([](SimulatedController &sim) { sim.SetFrameShown(0); });
    QTest::newRow("title off") << Change([](SimulatedController &sim) { sim.SetTitleShown(0); });
    QTest::newRow("title off and on") << Change([](SimulatedController &sim) {
        sim.SetTitleShown(0);
        sim.SetTitleShown(1);
    });
    QTest::newRow("keyboard on") << Change([](SimulatedController &sim) { sim.SetKeyboardEnabled(1); });
}

void SimulatorDisplayTest::settingsApplyOnTheWindowAsItStands()
{
    using Change = std::function<void(SimulatedController &)>;
    QFETCH(Change, change);

    DisplayWindow *display = startShown();
    QVERIFY(display);
    // The bench, where the user types: it has the keyboard and must keep it.
    QLineEdit bench;
    bench.show();
    bench.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bench));
    const WidgetEvents events(display);
    const WId nativeWindow = display->winId();

    change(sim());
    QCoreApplication::processEvents();

    QVERIFY(display->isVisible());
    QCOMPARE(events.shows, 0);
    QCOMPARE(display->winId(), nativeWindow);
    QCOMPARE(QApplication::activeWindow(), &bench);
    QVERIFY(!display->isActiveWindow());
}

void SimulatorDisplayTest::drawsOnlyWhatChanged()
{
    DisplayWindow *display = startShown();
    QVERIFY(display);
    QCoreApplication::processEvents();
    const WidgetEvents events(display);

    // Comet Run's attract pattern lit flasher 17 at the start and moves on every 150 ms; the
    // wheel turns on every tick, which the display does not show.
    for (int tick = 1; tick < 15; ++tick) {
        sim().advanceTime(10);
        QCoreApplication::processEvents();
    }
    QCOMPARE(events.paints, QList<QRect>());

    sim().advanceTime(10);  // 17 goes dark, 18 lights: only the lamps change
    QTRY_VERIFY(!events.paints.isEmpty());
    for (const QRect &painted : events.paints)
        QVERIFY2(display->layout().strip.contains(painted), qPrintable(QStringLiteral("painted beyond the lamps")));

    // Down closes switch 6, which fires coil 2 and scores: now the dots change as well.
    sim().SetSwitch(6, 1);
    sim().advanceTime(10);
    QTRY_VERIFY(std::any_of(events.paints.cbegin(), events.paints.cend(),
                            [&](const QRect &painted) { return painted.intersects(display->layout().dots); }));
    QCOMPARE(events.titleChanges, 0);
}

void SimulatorDisplayTest::dotsAreWholeAndEvenAtEveryScale_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("doubleSized");
    QTest::addColumn<int>("devicePitch");  // device pixels from one dot to the next

    QTest::newRow("1x") << 1.0 << false << 3;
    QTest::newRow("1.25x") << 1.25 << false << 3;
    QTest::newRow("1.5x") << 1.5 << false << 4;
    QTest::newRow("2x") << 2.0 << false << 6;
    QTest::newRow("1.5x, double size") << 1.5 << true << 9;
    QTest::newRow("2x, double size") << 2.0 << true << 12;
}

void SimulatorDisplayTest::dotsAreWholeAndEvenAtEveryScale()
{
    QFETCH(qreal, ratio);
    QFETCH(bool, doubleSized);
    QFETCH(int, devicePitch);

    DisplayWindow *display = startShown();
    QVERIFY(display);
    sim().SetDoubleSized(doubleSized);
    QCoreApplication::processEvents();
    QImage image(display->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    display->render(&image);

    // The device pixels wholly inside the matrix's place.
    const QRectF place(QPointF(display->layout().dots.topLeft()) * ratio, QSizeF(display->layout().dots.size()) * ratio);
    const QRect area(QPoint(int(std::ceil(place.left())), int(std::ceil(place.top()))),
                     QPoint(int(std::floor(place.right())) - 1, int(std::floor(place.bottom())) - 1));
    const QRect lamps = lampBounds(image, area);
    // 128 x 32 lamps a whole number of device pixels apart, within their place.
    QVERIFY2(lamps.width() > 127 * devicePitch && lamps.width() <= 128 * devicePitch, qPrintable(QString::number(lamps.width())));
    QVERIFY2(lamps.height() > 31 * devicePitch && lamps.height() <= 32 * devicePitch, qPrintable(QString::number(lamps.height())));
    // The top row of lamps and the left-most columns are dark whatever the text: there every
    // lamp must look exactly like the next.
    QVERIFY(repeats(image, QRect(lamps.left(), lamps.top(), lamps.width() - devicePitch, devicePitch), devicePitch, true));
    QVERIFY(repeats(image, QRect(lamps.left(), lamps.top(), devicePitch * 20, lamps.height() - devicePitch), devicePitch, false));
    // Drawn at the device's resolution, not enlarged from one pixel per logical pixel.
    if (ratio == 2.0)
        QVERIFY(!blownUp(image, lamps, 2));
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
