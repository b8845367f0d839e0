// SPDX-License-Identifier: MIT
// simulator-idle: the real window on the simulator plugin, found in the build tree as a user's
// run finds it, with a game running and nothing else happening; prints what that costs: the
// process's processor time over wall time, and how often the process's windows paint (the
// simulator's display window included).
//
//   simulator-idle [seconds]     default: 10
#include "ControllerFacility.h"
#include "BenchWindow.h"
#include "CountArgument.h"
#include "ProcessCpu.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

// Counts each window's paints: one per pass in which the window, or any widget in it, paints.
// A pass starts when the window is asked to bring its screen up to date (an update request, or
// the window system exposing it); the widgets it repaints then each get a paint event.
class WindowPaints : public QObject
{
public:
    WindowPaints() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowPaints() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Paints so far, by window name.
    const QHash<QString, qint64> &byWindow() const { return paints_; }
    qint64 total() const
    {
        qint64 sum = 0;
        for (const qint64 paints : paints_)
            sum += paints;
        return sum;
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            if (const auto *widget = qobject_cast<const QWidget *>(object); widget && widget->isWindow())
                passPending_.insert(widget);
            break;
        case QEvent::Expose:
            if (const QWidget *widget = widgetOf(qobject_cast<const QWindow *>(object)))
                passPending_.insert(widget);
            break;
        case QEvent::Paint:
            if (const auto *widget = qobject_cast<const QWidget *>(object);
                widget && passPending_.remove(widget->window()))
                ++paints_[nameOf(*widget->window())];
            break;
        default:
            break;
        }
        return false;
    }

private:
    static const QWidget *widgetOf(const QWindow *window)
    {
        if (!window)
            return nullptr;
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == window)
                return widget;
        }
        return nullptr;
    }
    static QString nameOf(const QWidget &window)
    {
        return window.objectName().isEmpty() ? QString::fromLatin1(window.metaObject()->className())
                                             : window.objectName();
    }

    QSet<const QWidget *> passPending_;  // windows whose pass has not painted yet
    QHash<QString, qint64> paints_;
};

// Runs the event loop for a while, as an idle program's runs: waiting for what comes.
void runFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QWidget *simulatorDisplay()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("SimulatorDisplay") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Picks the first game in the window's list and starts it, as a user does.
QString startAGame(BenchWindow &window)
{
    auto *games = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
    auto *start = window.findChild<QPushButton *>(QStringLiteral("StartButton"));
    games->setFocus();
    // Down on the closed list picks the next entry; the first is the "<Default>" of no game.
    QTest::keyClick(games, Qt::Key_Home);
    QTest::keyClick(games, Qt::Key_Down);
    if (!start->isEnabled())
        qFatal("simulator-idle: the simulator offers no game to start");
    QTest::mouseClick(start, Qt::LeftButton);
    if (!QTest::qWaitFor([] { return simulatorDisplay() != nullptr; })
        || !QTest::qWaitForWindowExposed(simulatorDisplay()))
        qFatal("simulator-idle: the game started but its display did not show");
    return games->currentText();
}

}  // namespace

int main(int argc, char **argv)
{
    // The simulator keeps its settings and files in the user's folders: give it folders of its
    // own, so the run neither reads the user's settings nor leaves anything behind.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    const double seconds = countArgument(argc, argv, 10.0);

    ControllerFacility facility;
    BenchWindow window(facility);
    if (!window.load())
        qFatal("simulator-idle: the window could not load the simulator");
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("simulator-idle: the window did not show");
    const QString game = startAGame(window);
    // The game's first moments (its display appearing, the first lines of the log) are start-up.
    runFor(std::chrono::milliseconds(500));

    WindowPaints paints;
    const double cpuAtStart = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(std::chrono::milliseconds(qint64(seconds * 1000.0)));
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = processCpuSeconds() - cpuAtStart;

    std::printf("simulator-idle seconds=%.3f cpu_percent=%.1f paints_per_s=%.1f\n", elapsed, 100.0 * cpu / elapsed,
                double(paints.total()) / elapsed);
    std::printf("simulator-idle game=\"%s\"", qPrintable(game));
    for (auto it = paints.byWindow().cbegin(); it != paints.byWindow().cend(); ++it)
        std::printf(" paints_per_s_%s=%.1f", qPrintable(it.key()), double(it.value()) / elapsed);
    std::printf("\n");
    return 0;
}
