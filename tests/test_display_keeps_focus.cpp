// SPDX-License-Identifier: MIT
// The bench on the real simulator plugin, as a user types into a display setting while a game
// runs: every keystroke is written, the display follows it on the window it has, and the keyboard
// stays in the field. Registered twice: under the X server, and under a Wayland compositor
// (tests/run_under_weston.sh), where a display shown anew is placed and activated by the
// compositor, and where the display cannot place itself.
#include "BenchWindow.h"
#include "EventCounter.h"
#include "SimulatorDisplay.h"
#include "ControllerFacility.h"
#include "MessageBoxCatcher.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

class DisplayKeepsFocusTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { window_.reset(); }

    void typingABorderWritesEachKeystrokeAndKeepsTheFocus();
    void windowPositionOnThisPlatform();

private:
    bool startGame();
    // A key as the window system delivers it: to the window that has the keyboard focus.
    void typeKey(char key) const;
    bool benchHasTheFocus(QWidget *field) const;
    template <typename Widget>
    Widget *control(const char *name) const { return window_->findChild<Widget *>(QLatin1String(name)); }

    ControllerFacility facility_;
    std::unique_ptr<BenchWindow> window_;
};

void DisplayKeepsFocusTest::init()
{
    window_ = std::make_unique<BenchWindow>(facility_);
}

bool DisplayKeepsFocusTest::startGame()
{
    MessageBoxCatcher catcher;  // a plugin that fails to load says so in a box; do not hang on it
    if (!window_->load()) {
        qWarning() << "load failed:" << catcher.texts();
        return false;
    }
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        return false;
    // Where the platform lets a window ask for the focus (X11), the bench has it, as it would
    // after a click; a Wayland compositor decides that alone.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        window_->activateWindow();
        if (!QTest::qWaitForWindowActive(window_.get()))
            return false;
    }
    auto *games = control<QComboBox>("GameNames");
    for (int i = 0; i < games->count() && games->currentText() != QLatin1String("Comet Run"); ++i)
        QTest::keyClick(games, Qt::Key_Down);
    QTest::mouseClick(control<QPushButton>("StartButton"), Qt::LeftButton);
    QWidget *display = simulatorDisplay();
    return display && QTest::qWaitForWindowExposed(display);
}

void DisplayKeepsFocusTest::typeKey(char key) const
{
    // A compositor without a keyboard (weston's headless one) gives no window the focus; a key
    // would reach the bench there, unless the display took the focus for itself.
    QWindow *focused = QGuiApplication::focusWindow();
    QTest::keyClick(focused ? focused : window_->windowHandle(), key);
}

bool DisplayKeepsFocusTest::benchHasTheFocus(QWidget *field) const
{
    const QWindow *focused = QGuiApplication::focusWindow();
    return (focused == nullptr || focused == window_->windowHandle()) && window_->focusWidget() == field;
}

void DisplayKeepsFocusTest::typingABorderWritesEachKeystrokeAndKeepsTheFocus()
{
    QVERIFY(startGame());
    QWidget *display = simulatorDisplay();
    auto *border = control<QLineEdit>("BorderSizeX");
    border->setFocus();
    // Starting the game left the keyboard with the bench.
    QVERIFY(benchHasTheFocus(border));
    border->clear();  // an empty field writes nothing
    EventCounter counter(display, QEvent::Show);
    const WId nativeWindow = display->winId();

    // The display holds 128 dots 3 pixels apart between two borders: its width tells each write.
    const struct { char key; int width; } keystrokes[] = {{'1', 386}, {'2', 408}, {'0', 624}};
    for (const auto &keystroke : keystrokes) {
        typeKey(keystroke.key);
        QTRY_COMPARE(display->width(), keystroke.width);
        QVERIFY(benchHasTheFocus(border));
    }
    QCOMPARE(border->text(), QStringLiteral("120"));
    // The same window all along, never shown anew: no flicker, no new place, no focus taken.
    QCOMPARE(counter.count, 0);
    QCOMPARE(display->winId(), nativeWindow);
    QVERIFY(display->isVisible());
}

void DisplayKeepsFocusTest::windowPositionOnThisPlatform()
{
    QVERIFY(startGame());
    QWidget *display = simulatorDisplay();
    auto *windowX = control<QLineEdit>("WindowPosX");
    windowX->setFocus();
    windowX->selectAll();
    for (const char key : {'1', '5', '0'})
        typeKey(key);
    QCOMPARE(windowX->text(), QStringLiteral("150"));
    if (onWayland()) {
        // The compositor places the window; the display says so where its user sees it, and
        // the setting keeps what was typed.
        QVERIFY2(display->toolTip().contains(QStringLiteral("compositor places this window")),
                 qPrintable(display->toolTip()));
    } else {
        QTRY_COMPARE(display->pos().x(), 150);
        QCOMPARE(display->toolTip(), QString());
    }
    QVERIFY(benchHasTheFocus(windowX));

    // What the field shows after a refresh is what the simulator kept.
    window_.reset();
    init();
    QVERIFY(window_->load());
    QCOMPARE(control<QLineEdit>("WindowPosX")->text(), QStringLiteral("150"));
}

QTEST_MAIN(DisplayKeepsFocusTest)
#include "test_display_keeps_focus.moc"
