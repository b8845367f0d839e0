// SPDX-License-Identifier: MIT
#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "HostMain.h"
#include "PlatformPreload.h"
#include "SanitizerRun.h"
#include "SolenoidLogModel.h"
#include "StartupLoads.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The options Qt's window applications and their X11 platform take, which they take out of the
// command line before the program reads it: those that take a value, and those that take none.
const QStringList qtOptionsWithValue{u"platform"_qs, u"platformpluginpath"_qs, u"platformtheme"_qs, u"plugin"_qs,
                                     u"qwindowgeometry"_qs, u"geometry"_qs, u"qwindowicon"_qs, u"qwindowtitle"_qs,
                                     u"session"_qs, u"style"_qs, u"stylesheet"_qs, u"display"_qs, u"name"_qs,
                                     u"visual"_qs, u"qmljsdebugger"_qs};
const QStringList qtFlags{u"reverse"_qs, u"widgetcount"_qs, u"nograb"_qs, u"dograb"_qs, u"cmap"_qs,
                          u"testability"_qs};

// The arguments less those Qt may take, each with its value ("-style fusion", "-style=fusion").
QStringList withoutWhatQtMayTake(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--") {
            kept << arguments.mid(i);
            break;
        }
        if (i > 0 && argument.startsWith(u'-')) {
            const QString word = argument.mid(argument.startsWith(u"--") ? 2 : 1);
            const QString name = word.section(u'=', 0, 0);
            if (qtFlags.contains(name) && !word.contains(u'='))
                continue;
            if (qtOptionsWithValue.contains(name)) {
                if (!word.contains(u'='))
                    ++i;  // its value
                continue;
            }
        }
        kept << argument;
    }
    return kept;
}

// The command line holds only how the controller is run and watched.
class CommandLine
{
public:
    CommandLine()
    {
        parser_.setApplicationDescription(QStringLiteral(
            "Test bench for emulator controller plugins. The controller runs in a process of its own, so that "
            "a controller that crashes, hangs or throws is reported and the bench goes on."));
        // One word after one dash is one option, as Qt's own are written (-reverse, -style): read as
        // letters, -reverse would hold -v and ask for the version.
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser_.addHelpOption();
        parser_.addVersionOption();
        parser_.addOption(inProcess_);
        parser_.addOption(trace_);
        parser_.addOption(traceEvents_);
        parser_.addOption(backtrace_);
        parser_.addOption(sanitizer_);
        parser_.addOption(waitForDebugger_);
        parser_.addOption(recordScript_);
        parser_.addOption(playScript_);
        parser_.addOption(logLines_);
    }

    // Reads the command line before the window's application exists. That application takes out
    // the options every Qt program has (-style, -reverse, -platform, ...) and those of its platform
    // (-display): they are passed over here, and refuseWhatIsLeft() refuses any of them it did not
    // take. Anything else wrong ends the program here, as --help and --version do, with no display.
    void readBeforeTheWindow(const QStringList &arguments)
    {
        parser_.process(withoutWhatQtMayTake(arguments));
        readLogLines();
    }

    // Ends the program when an option's value is wrong.
    SupervisorOptions options() const
    {
        SupervisorOptions options;
        options.isolated = !parser_.isSet(inProcess_);
        options.traceFile = parser_.value(trace_);
        const QString events = parser_.value(traceEvents_);
        if (events != u"all" && events != u"batched")
            refuse(QStringLiteral("--trace-events takes all or batched, got: %1").arg(events));
        options.traceEveryEvent = events == u"all";
        options.isolation.backtrace = parser_.isSet(backtrace_);
        if (parser_.isSet(sanitizer_)) {
            const std::optional<Sanitizer> sanitizer = sanitizerNamed(parser_.value(sanitizer_));
            if (!sanitizer)
                refuse(QStringLiteral("--sanitizer takes thread or address, got: %1").arg(parser_.value(sanitizer_)));
            options.isolation.sanitizer = *sanitizer;
        }
        options.isolation.waitForDebugger = parser_.isSet(waitForDebugger_);
        if (!options.isolated && (parser_.isSet(sanitizer_) || options.isolation.waitForDebugger))
            refuse(QStringLiteral("--sanitizer and --wait-for-debugger act on the controller's own process, which "
                                  "--in-process does without"));
        return options;
    }

    // After options(): what the window does with scripts.
    ScriptOptions scripts() const
    {
        ScriptOptions scripts;
        scripts.recordTo = parser_.value(recordScript_);
        scripts.play = parser_.value(playScript_);
        return scripts;
    }
    std::optional<int> logLines() const { return logLinesValue_; }

    // Ends the program when the command line holds what neither the bench nor Qt takes.
    void refuseWhatIsLeft(const QCoreApplication &app) { parser_.process(app); }

private:
    [[noreturn]] static void refuse(const QString &message)
    {
        std::fprintf(stderr, "kaleidon-test: %s\n", message.toLocal8Bit().constData());
        std::exit(2);
    }

    void readLogLines()
    {
        if (!parser_.isSet(logLines_))
            return;
        bool valid = false;
        const QString text = parser_.value(logLines_);
        const qlonglong lines = text.toLongLong(&valid);
        if (!valid || lines < 1 || lines > SolenoidLogModel::maxLines) {
            std::fprintf(stderr, "kaleidon-test: --log-lines takes a whole number of lines from 1 to %d, not \"%s\".\n",
                         SolenoidLogModel::maxLines, qPrintable(text));
            std::exit(1);
        }
        logLinesValue_ = int(lines);
    }

    QCommandLineParser parser_;
    const QCommandLineOption inProcess_{
        QStringLiteral("in-process"),
        QStringLiteral("Run the controller inside the bench's own process (to step through a plugin in a "
                       "debugger) instead of a process of its own. A crash, exit or hang of the controller "
                       "then takes the bench with it.")};
    const QCommandLineOption trace_{QStringLiteral("trace"),
                                    QStringLiteral("Write every controller call (before it runs and once it "
                                                   "ended), its events and the controller's lifecycle to <file>, "
                                                   "one JSON object a line; - for standard error."),
                                    QStringLiteral("file")};
    const QCommandLineOption traceEvents_{QStringLiteral("trace-events"),
                                          QStringLiteral("With --trace: all writes every event as a line of its own, "
                                                         "batched (the default) one line per batch."),
                                          QStringLiteral("all|batched"), QStringLiteral("batched")};
    const QCommandLineOption backtrace_{QStringLiteral("backtrace"),
                                        QStringLiteral("Show every thread's backtrace of a crashing controller host "
                                                       "in the crash message, taken with gdb as it dies, and let it "
                                                       "dump a core.")};
    const QCommandLineOption sanitizer_{
        QStringLiteral("sanitizer"),
        QStringLiteral("Run the controller host with the thread or address sanitizer's runtime, so that a plugin "
                       "built with -fsanitize=thread or address loads; a report fails the call it came in."),
        QStringLiteral("thread|address")};
    const QCommandLineOption waitForDebugger_{
        QStringLiteral("wait-for-debugger"),
        QStringLiteral("Stop the controller host before it loads the plugin until a debugger attaches to it "
                       "(gdb -p PID, shown), or you go on without one.")};
    const QCommandLineOption recordScript_{
        QStringLiteral("record-script"),
        QStringLiteral("Record what you do in the window as a script, written to <file> when the window closes, "
                       "with the log it produced as its golden file beside it (<file> less .jsonl, plus .golden.jsonl)."),
        QStringLiteral("file")};
    const QCommandLineOption playScript_{
        QStringLiteral("script"),
        QStringLiteral("Play the script <file> in the window at its own pace; the window takes no input meanwhile "
                       "but Stop, which ends the playback, and closing."),
        QStringLiteral("file")};
    const QCommandLineOption logLines_{
        QStringLiteral("log-lines"),
        QStringLiteral("Keep at most <n> lines in the solenoid log; its last row then counts the events not shown. "
                       "Without it the log takes at most an eighth of the machine's memory, 8 bytes a line."),
        QStringLiteral("n")};
    std::optional<int> logLinesValue_;
};

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("kaleidon-test"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KALEIDON_VERSION));
}

// Gives the program's windows their icon a moment after the first of them has painted on screen:
// finding it in the icon theme takes about 5 ms, which neither the first paint nor the first input
// need wait for. A widget drawn into an image while the window is built (to measure what a style
// draws) is no such paint.
class IconAfterFirstPaint : public QObject
{
public:
    IconAfterFirstPaint() { qApp->installEventFilter(this); }

private:
    static constexpr std::chrono::milliseconds settleTime{100};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<const QWidget *>(watched)
            && static_cast<const QWidget *>(watched)->isVisible()) {
            qApp->removeEventFilter(this);
            // Once the window has painted and answered what the window system sends as it is
            // shown (the map, a window manager's ping, the first input): the lookup would hold
            // those up, right behind the first paint.
            QTimer::singleShot(settleTime, this,
                               [] { QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kaleidon-test"))); });
        }
        return false;
    }
};

// The event dispatcher of the application that reads the command line, which runs no event loop:
// it holds nothing, so that nothing of it is left once that application is gone. Qt's own would
// leave a descriptor behind (glib's main context keeps its wake-up descriptor for good), which the
// host, forked after it, would find open and take for its own.
class NoEventLoop : public QAbstractEventDispatcher
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier *) override {}
    void unregisterSocketNotifier(QSocketNotifier *) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject *) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject *) override { return false; }
    QList<TimerInfo> registeredTimers(QObject *) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}
};

}  // namespace

int main(int argc, char *argv[])
{
    CommandLine commandLine;
    ControllerFacility facility;
    SupervisorOptions options;
    QStringList platformPlugins;
    {
        QCoreApplication::setEventDispatcher(new NoEventLoop);  // the application takes it, and deletes it with itself
        QCoreApplication plain(argc, argv);
        nameTheProgram();
        commandLine.readBeforeTheWindow(QCoreApplication::arguments());
        options = commandLine.options();
        ControllerSupervisor::settleHostPlaces(facility, options);
        platformPlugins = certainPlatformPluginsHere();
        // Loaded here, the X11 platform's libraries come to the host below already loaded.
        if (options.isolated)
            preloadPlugins(std::exchange(platformPlugins, {}));
    }
    // The host's start and its Qt's take about as long as this program's own: it starts first,
    // and has loaded its plugin by the time the window wants its controller. Started while this
    // program is one thread with no application, its process needs no exec: it runs the host's
    // main on the libraries loaded here, which saves it loading them again.
    options.launchedHost = ControllerSupervisor::launchHostEarly(facility, options, runControllerHost);
    StartupLoads loads(platformPlugins);
    QApplication app(argc, argv);
    // Before the window resolves its first font, and before an unknown option ends the program
    // while the thread still loads.
    loads.wait();
    nameTheProgram();
    commandLine.refuseWhatIsLeft(app);
    // Lets desktop shells match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kaleidon-test"));
    const IconAfterFirstPaint icon;
    return runBenchWindow(facility, options, commandLine.scripts(), commandLine.logLines());
}
