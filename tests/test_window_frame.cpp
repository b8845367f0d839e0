// SPDX-License-Identifier: MIT
// The window's frame under a window system that frames it: it has no maximise box, yet a window
// manager or compositor may maximise it all the same, and the window then goes back to its size.
// Registered twice: under a window manager on the X server (tests/run_under_window_manager.sh)
// and under a Wayland compositor (tests/run_under_weston.sh).
#include "EventCounter.h"
#include "WindowFixture.h"

#include <QWindow>

class WindowFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void aMaximiseLeavesTheWindowItsSize();
};

void WindowFrameTest::aMaximiseLeavesTheWindowItsSize()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    QWidget &window = bench.window();
    QTRY_COMPARE(window.size(), QSize(376, 476));
    EventCounter stateChanges(&window, QEvent::WindowStateChange);

    // Asked as a window manager's key or a title's double click asks it.
    window.windowHandle()->setWindowStates(Qt::WindowMaximized);
    // Maximised by the window system, then back.
    QTRY_VERIFY2(stateChanges.count >= 2, qPrintable(QStringLiteral("%1 state changes").arg(stateChanges.count)));
    QTRY_COMPARE(window.size(), QSize(376, 476));
    QVERIFY(!(window.windowState() & Qt::WindowMaximized));
    QCOMPARE(bench.control<QWidget>("About")->geometry(), QRect(280, 448, 81, 25));
}

QTEST_MAIN(WindowFrameTest)
#include "test_window_frame.moc"
