// SPDX-License-Identifier: MIT
// simulator-idle: the real window on the simulator plugin, found as a user's run finds it, with a
// game running and nothing else happening, in both modes (the simulator in the controller host,
// the default, then in-process) and for every game that starts; prints what that costs: processor
// time over wall time of the bench and of its host, read from outside, summed and each apart, with
// the X server's beside them, and how often the bench's windows paint (in-process, the
// simulator's display is one of them; isolated, it lives in the host and is not counted).
//
//   simulator-idle [seconds]     default: 10 seconds a game, in each mode
#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "CountArgument.h"
#include "MessageBoxCatcher.h"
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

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

QStringList gamesOf(BenchWindow &window)
{
    QStringList games;
    const auto *list = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
    for (int i = 0; i < list->count(); ++i)
        games << list->itemText(i);
    games.removeAll(QStringLiteral("<Default>"));
    return games;
}

// Picks the game in the window's list and starts it, as a user does; false when it did not start
// (the bench then said why in a message box, which is answered).
bool startGame(BenchWindow &window, const QString &game)
{
    auto *games = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
    auto *start = window.findChild<QPushButton *>(QStringLiteral("StartButton"));
    games->setFocus();
    QTest::keyClick(games, Qt::Key_Home);
    while (games->currentText() != game && games->currentIndex() + 1 < games->count())
        QTest::keyClick(games, Qt::Key_Down);
    if (games->currentText() != game || !start->isEnabled())
        qFatal("simulator-idle: the window does not offer %s", qPrintable(game));
    MessageBoxCatcher boxes;
    QTest::mouseClick(start, Qt::LeftButton);
    return boxes.messages.isEmpty() && window.findChild<QPushButton *>(QStringLiteral("StopButton"))->isEnabled();
}

struct IdleRun
{
    const char *mode = "";
    QString game;
    double seconds = 0;
    double benchPercent = 0;
    double hostPercent = 0;
    std::optional<double> xPercent;
    double paintsPerSecond = 0;
    QHash<QString, qint64> paintsByWindow;

    double cpuPercent() const { return benchPercent + hostPercent; }
    void print() const
    {
        std::printf("simulator-idle mode=%s game=\"%s\" seconds=%.3f cpu_percent=%.2f bench_cpu_percent=%.2f "
                    "host_cpu_percent=%.2f x_cpu_percent=%s paints_per_s=%.1f",
                    mode, qPrintable(game), seconds, cpuPercent(), benchPercent, hostPercent,
                    xPercent ? qPrintable(QString::number(*xPercent, 'f', 2)) : "unknown", paintsPerSecond);
        for (auto it = paintsByWindow.cbegin(); it != paintsByWindow.cend(); ++it)
            std::printf(" paints_per_s_%s=%.1f", qPrintable(it.key()), double(it.value()) / seconds);
        std::printf("\n");
        std::fflush(stdout);
    }
};

// One game, running with nothing else happening, in one mode; nothing when the game does not start.
std::optional<IdleRun> idle(const char *mode, bool isolated, const QString &game, double seconds)
{
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = isolated;
    BenchWindow window(facility, options);
    if (!window.load())
        qFatal("simulator-idle: the window could not load the simulator");
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("simulator-idle: the window did not show");
    if (!startGame(window, game))
        return std::nullopt;
    // The game's first moments (its display appearing, the first lines of the log) are start-up.
    runFor(std::chrono::milliseconds(500));

    const pid_t bench = ::getpid();
    const std::vector<pid_t> hosts = hostProcesses(bench);
    if (isolated != !hosts.empty())
        qFatal("simulator-idle: the bench runs %zu controller hosts", hosts.size());
    CpuSpan cpu;
    cpu.watch("bench", bench);
    if (isolated)
        cpu.watch("host", hosts.front());
    const std::optional<pid_t> server = displayServer();
    if (server)
        cpu.watch("x", *server);
    WindowPaints paints;
    QElapsedTimer wall;
    cpu.start();
    wall.start();
    runFor(std::chrono::milliseconds(qint64(seconds * 1000.0)));
    const std::vector<CpuSpan::Share> shares = cpu.end();
    IdleRun run;
    run.mode = mode;
    run.game = game;
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    for (const CpuSpan::Share &share : shares) {
        if (share.name == "bench")
            run.benchPercent = share.percent;
        else if (share.name == "host")
            run.hostPercent = share.percent;
        else
            run.xPercent = share.percent;
    }
    run.paintsPerSecond = double(paints.total()) / run.seconds;
    run.paintsByWindow = paints.byWindow();
    return run;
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

    QStringList games;
    {
        ControllerFacility facility;
        BenchWindow window(facility);
        if (!window.load())
            qFatal("simulator-idle: the window could not load the simulator");
        games = gamesOf(window);
    }
    std::printf("simulator-idle: each game %.0f s, cpu_percent is the bench's and its host's together, "
                "the X server's beside it\n", seconds);
    for (const auto &[mode, isolated] : {std::pair{"isolated", true}, std::pair{"in-process", false}}) {
        double worst = 0;
        QString worstGame;
        for (const QString &game : games) {
            const std::optional<IdleRun> run = idle(mode, isolated, game, seconds);
            if (!run) {
                std::printf("simulator-idle mode=%s game=\"%s\" did_not_start\n", mode, qPrintable(game));
                continue;
            }
            run->print();
            if (run->cpuPercent() >= worst) {
                worst = run->cpuPercent();
                worstGame = game;
            }
        }
        std::printf("simulator-idle mode=%s worst_cpu_percent=%.2f game=\"%s\" (target: at most 2.00 over every game)\n",
                    mode, worst, qPrintable(worstGame));
    }
    return 0;
}
