// SPDX-License-Identifier: MIT
// The bench on the real simulator plugin, as a user types into a display setting while a game
// runs, with the controller in its host and in the bench's process: every keystroke is written,
// the display follows it on the window it has, and the keyboard stays in the field. Registered
// twice: under the X server, and under a Wayland compositor with a seat (tests/run_under_weston.sh),
// which gives the keyboard to every window it maps and where the display cannot place itself.
#include "BothModes.h"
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

    void typingABorderWritesEachKeystrokeAndKeepsTheFocus_data() { modes(); }
    void typingABorderWritesEachKeystrokeAndKeepsTheFocus();
    void stopAndStartAgainKeepTheFocus_data() { modes(); }
    void stopAndStartAgainKeepTheFocus();
    void windowPositionOnThisPlatform_data() { modes(); }
    void windowPositionOnThisPlatform();

private:
    static void modes();
    // The bench opened as a user opens it, in the mode of the test's row.
    bool openBench();
    bool startGame();
    // The display, where the test can see it: in the bench's process only.
    QWidget *display() const { return isolated_ ? nullptr : simulatorDisplay(); }
    // A key as the window system delivers it: to the window that has the keyboard focus.
    void typeKey(char key) const;
    bool benchHasTheFocus(QWidget *field) const;
    template <typename Widget>
    Widget *control(const char *name) const { return window_->findChild<Widget *>(QLatin1String(name)); }

    ControllerFacility facility_;
    std::unique_ptr<BenchWindow> window_;
    bool isolated_ = false;
};

void DisplayKeepsFocusTest::modes()
{
    addBothModes();
}

void DisplayKeepsFocusTest::init()
{
    isolated_ = QTest::currentDataTag() == QByteArrayView("isolated");
    SupervisorOptions options;
    options.isolated = isolated_;
    window_ = std::make_unique<BenchWindow>(facility_, options);
}

bool DisplayKeepsFocusTest::openBench()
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
    // after a click; a Wayland compositor gives it to the window it mapped last.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window_->activateWindow();
    // A compositor tells the window it has the keyboard a little after it maps it.
    return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == window_->windowHandle(); });
}

bool DisplayKeepsFocusTest::startGame()
{
    if (!openBench())
        return false;
    auto *games = control<QComboBox>("GameNames");
    for (int i = 0; i < games->count() && games->currentText() != QLatin1String("Comet Run"); ++i)
        QTest::keyClick(games, Qt::Key_Down);
    QTest::mouseClick(control<QPushButton>("StartButton"), Qt::LeftButton);
    if (isolated_) {
        // The host's display is out of the test's sight: give a window it maps anew the time to
        // take the keyboard, as it would on a compositor that activates what it maps.
        return !QTest::qWaitFor([this] { return QGuiApplication::focusWindow() != window_->windowHandle(); }, 1000);
    }
    return display() && QTest::qWaitForWindowExposed(display());
}

void DisplayKeepsFocusTest::typeKey(char key) const
{
    QTest::keyClick(QGuiApplication::focusWindow(), key);
}

bool DisplayKeepsFocusTest::benchHasTheFocus(QWidget *field) const
{
    return QGuiApplication::focusWindow() == window_->windowHandle() && window_->focusWidget() == field;
}

void DisplayKeepsFocusTest::typingABorderWritesEachKeystrokeAndKeepsTheFocus()
{
    QVERIFY2(startGame(), "the bench lost the keyboard as the game started");
    auto *border = control<QLineEdit>("BorderSizeX");
    border->setFocus();
    QVERIFY(benchHasTheFocus(border));
    border->clear();  // an empty field writes nothing
    if (isolated_) {
        for (const char key : {'1', '2', '0'}) {
            typeKey(key);
            QVERIFY(!QTest::qWaitFor([this, border] { return !benchHasTheFocus(border); }, 200));
        }
        QCOMPARE(border->text(), QStringLiteral("120"));
        return;
    }
    QWidget *display = this->display();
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

void DisplayKeepsFocusTest::stopAndStartAgainKeepTheFocus()
{
    QVERIFY2(startGame(), "the bench lost the keyboard as the game started");
    auto *start = control<QPushButton>("StartButton");
    for (const char *name : {"StopButton", "StartButton", "StopButton"}) {
        QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
        QVERIFY2(!QTest::qWaitFor([this] { return QGuiApplication::focusWindow() != window_->windowHandle(); }, 500),
                 name);
    }
    QVERIFY(start->isEnabled());
    // Where each window shown anew would take the keyboard, the display stays between games.
    if (display())
        QCOMPARE(display()->isVisible(), onWayland());
}

void DisplayKeepsFocusTest::windowPositionOnThisPlatform()
{
    QVERIFY2(startGame(), "the bench lost the keyboard as the game started");
    QWidget *display = this->display();
    auto *windowX = control<QLineEdit>("WindowPosX");
    windowX->setFocus();
    windowX->selectAll();
    for (const char key : {'1', '5', '0'})
        typeKey(key);
    QCOMPARE(windowX->text(), QStringLiteral("150"));
    // In the host the display is out of the test's sight.
    if (display && onWayland()) {
        // The compositor places the window; the display says so where its user sees it, and
        // the setting keeps what was typed.
        QVERIFY2(display->toolTip().contains(QStringLiteral("compositor places this window")),
                 qPrintable(display->toolTip()));
    } else if (display) {
        QTRY_COMPARE(display->pos().x(), 150);
        QCOMPARE(display->toolTip(), QString());
    }
    QVERIFY(benchHasTheFocus(windowX));

    // What the field shows after a refresh is what the simulator kept.
    window_.reset();
    init();
    QVERIFY(window_->load());  // the same mode
    QCOMPARE(control<QLineEdit>("WindowPosX")->text(), QStringLiteral("150"));
}

QTEST_MAIN(DisplayKeepsFocusTest)
#include "test_display_keeps_focus.moc"
