// SPDX-License-Identifier: MIT
// The window on a controller that misbehaves, as its user sees it: the real window on the faulty
// plugin, in the controller host and in-process. The bench stays up, the message names the call,
// the log keeps its lines, the controller can be restarted, and no host is left behind.
#include "ApplicationLook.h"
#include "BothModes.h"
#include "ControllerFacility.h"
#include "EventCounter.h"
#include "BenchWindow.h"
#include "GameRun.h"
#include "FaultyBench.h"
#include "HostProcesses.h"
#include "IsolatedController.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

#include <sys/resource.h>

namespace {

const QString restartCaption = QStringLiteral("Restart controller");

// Answers each message box the window opens with the button captioned as asked, keeping its whole
// text (a long one is shortened in the box and whole in its details), whether it fitted the screen
// and whether its text could be selected.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        poll_.setInterval(10);
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts << (box->detailedText().isEmpty() ? box->text() : box->detailedText());
            const QLabel *label = box->findChild<QLabel *>(u"qt_msgbox_label"_qs);
            fitted << (box->frameGeometry().height() <= box->screen()->availableGeometry().height());
            selectable << (label && label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
            QStringList captions;
            for (QAbstractButton *button : box->buttons()) {
                captions << button->text().remove(u'&');
                if (button->text().remove(u'&') == answer)
                    chosen = button;
            }
            buttons << captions;
            chosen ? chosen->click() : box->done(QMessageBox::Ok);
            chosen = nullptr;
        });
        poll_.start();
    }
    QString answer = QStringLiteral("OK");
    QStringList texts;
    QList<QStringList> buttons;
    QList<bool> fitted;
    QList<bool> selectable;

private:
    QTimer poll_;
    QAbstractButton *chosen = nullptr;
};

const QStringList pickedGameLines{u"Solenoid 1 is on"_qs, u"Solenoid 2 is on"_qs, u"Solenoid 1 is off"_qs};

// Runs check on the window's thread every few milliseconds (also inside a call's own waiting)
// until it returns true.
void whileWaiting(QObject *owner, std::function<bool()> check)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        if (check())
            timer->deleteLater();
    });
    timer->start();
}

// The core size limit at 0, hard limit too, as where cores are turned off for good, until the
// scope ends (when this process may raise its limit again).
class NoCoresScope
{
public:
    NoCoresScope()
    {
        ::getrlimit(RLIMIT_CORE, &before_);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoresScope() { ::setrlimit(RLIMIT_CORE, &before_); }
    NoCoresScope(const NoCoresScope &) = delete;
    NoCoresScope &operator=(const NoCoresScope &) = delete;

private:
    rlimit before_{};
};

}  // namespace

class FaultyControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY2(noChildLeft(), "a controller host outlived the window"); }

    void aFaultIsAMessageNamingTheCall_data();
    void aFaultIsAMessageNamingTheCall();
    void aCrashBetweenCallsIsToldOnce();
    void aCrashWithNoCoreShowsTheLiveHostsBacktrace_data();
    void aCrashWithNoCoreShowsTheLiveHostsBacktrace();
    void aControllerThatCannotBeCreatedIsToldWithItsCode_data();
    void aControllerThatCannotBeCreatedIsToldWithItsCode();
    void aScreenReadersPressDuringACallCallsNothing_data();
    void aScreenReadersPressDuringACallCallsNothing();
    void aCabinetPressThatEndsTheControllerIsOneMessage_data();
    void aCabinetPressThatEndsTheControllerIsOneMessage();
    void aCrashedControllerRestartsFromTheMessage();
    void aProcessLeftOnTheChannelIsNotListenedTo();
    void withNoControllerEveryHandlerSaysSo();
    void aHangIsShownAndEndsWhenTheUserSays();
    void theHangNoticeGoesWithTheCallItTold();
    void theControllersDialogsStayAboveTheWindow();
    void theWindowKeepsItsLookWhenTheControllerChangesTheApplications_data();
    void theWindowKeepsItsLookWhenTheControllerChangesTheApplications();
    void breachesAreToldAsTheyHappen_data();
    void breachesAreToldAsTheyHappen();
    void closingDuringACallWaitsForIt_data();
    void closingDuringACallWaitsForIt();
    void closingAtAnyMomentOfARestartEndsTheBench_data();
    void closingAtAnyMomentOfARestartEndsTheBench();
    void aSlowRestartShowsTheHangNotice();
    void aHostWaitingForADebuggerGoesOnWhenTheUserSays();
    void whatTheControllerStartedEndsWithTheBench_data();
    void whatTheControllerStartedEndsWithTheBench();
};

void FaultyControllerTest::aFaultIsAMessageNamingTheCall_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("action");  // "Start", "Down" (a cabinet press) or "Options"
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("stops");  // the controller is gone afterwards
    QTest::newRow("segfault in Start") << true << "StartEmulation:segfault" << "Start"
                                       << "The controller stopped during StartEmulation: " + segfaultCause << true;
    QTest::newRow("abort in SetSwitch") << true << "SetSwitch:abort" << "Down"
                                        << "The controller stopped during SetSwitch: signal 6 (Aborted)" << true;
    QTest::newRow("exit(3) in Start") << true << "StartEmulation:exit3" << "Start"
                                      << "The controller stopped during StartEmulation: exited with status 3" << true;
    QTest::newRow("terminate in Start") << true << "StartEmulation:terminate" << "Start"
                                        << "The controller stopped during StartEmulation: signal 6 (Aborted)" << true;
    // Bytes a controller wrote onto the host's channel itself, crafted to break the bench's reading.
    for (const char *hostile : {"deepreply", "hugelist", "cutshort"})
        QTest::addRow("%s in Start", hostile)
            << true << u"StartEmulation:"_qs + QLatin1String(hostile) << "Start"
            << "The controller stopped during StartEmulation: ended after it sent what this bench cannot read" << true;
    // A host that can no longer answer: it is ended at once, not after the grace of a host that ends.
    QTest::newRow("the channel closed in Start")
        << true << "StartEmulation:closechannel" << "Start"
        << "The controller stopped after StartEmulation returned: ended after it closed its channel to the bench" << true;
    QTest::newRow("another program exec'd in Start")
        << true << "StartEmulation:exec" << "Start"
        << "The controller stopped during StartEmulation: ended after it closed its channel to the bench" << true;
    for (const bool isolated : {true, false}) {
        const char *mode = isolated ? "isolated" : "in-process";
        QTest::addRow("throw 42 in Start, %s", mode) << isolated << "StartEmulation:throw42" << "Start"
                                                      << "StartEmulation threw int" << false;
        QTest::addRow("runtime_error in Options, %s", mode)
            << isolated << "ShowOptionsDialog:runtime_error" << "Options"
            << "ShowOptionsDialog threw std::runtime_error: the fault table says so" << false;
    }
}

void FaultyControllerTest::aFaultIsAMessageNamingTheCall()
{
    QFETCH(bool, isolated);
    QFETCH(QString, fault);
    QFETCH(QString, action);
    QFETCH(QString, says);
    QFETCH(bool, stops);
    FaultyBench bench(fault, isolated);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    if (action == u"Down") {
        QVERIFY(startGame(bench.window()));
        QTest::mousePress(bench.control("DownButton"), Qt::LeftButton);
    } else {
        bench.click(action == u"Start" ? "StartButton" : "Options");
    }
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().contains(says), qPrintable(boxes.texts.first()));
    QVERIFY(bench.window().isVisible());
    QTRY_COMPARE(bench.logLines().mid(0, 3), pickedGameLines);
    if (stops) {
        // The crash message lists the calls that led to it, the fatal one last, and offers a fresh controller.
        const QString lastCalls = boxes.texts.first().section(u"The last calls before it stopped:\n"_qs, 1);
        const QString fatal = action == u"Down" ? u"  ButtonNumbering() returned 1\n  SetSwitch(6, 1) failed: "_qs
                                                : u"  SetMechanicsHandling(0)\n  StartEmulation(0, 99) failed: "_qs;
        QVERIFY2(lastCalls.contains(fatal + says), qPrintable(boxes.texts.first()));
        QVERIFY(boxes.buttons.first().contains(restartCaption));
        QVERIFY2(boxes.fitted.first(), "the crash message is taller than the screen");
        QVERIFY2(boxes.selectable.first(), "the crash message's text cannot be selected");
        // A host that ended by itself is described; one the bench ended for a breach is not a crash.
        if (isolated && !says.contains(u"ended after it"))
            QVERIFY2(boxes.texts.first().contains(u"The controller host was process "_qs), qPrintable(boxes.texts.first()));
        QVERIFY(childProcesses().isEmpty());
    } else {
        // The controller is still there and answers.
        bench.click("About");
        QCOMPARE(bench.calls().last(), u"ShowAboutDialog"_qs);
        QCOMPARE(boxes.texts.size(), 1);
    }
}

void FaultyControllerTest::aCrashBetweenCallsIsToldOnce()
{
    FaultyBench bench(u"StartEmulation:crashlater"_qs, true);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(startGame(bench.window()));
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(u"The controller stopped after StartEmulation returned: "_qs + segfaultCause),
             qPrintable(boxes.texts.first()));
    QVERIFY(boxes.buttons.first().contains(restartCaption));
    QTest::qWait(100);
    QCOMPARE(boxes.texts.size(), 1);
}

void FaultyControllerTest::aCrashWithNoCoreShowsTheLiveHostsBacktrace_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("says");  // in the box, in order
    const QString details = u"The controller host was process "_qs;
    const QString noCore = u"it dumped no core, since the hard core size limit is 0"_qs;
    const QString live = u"Backtrace of the crashing thread, taken from the live process as it crashed (gdb -p "_qs;
    const QString code = u"\n\nError code: 1263796226 (0x4B540002)\n\n"_qs;
    QTest::newRow("a crash in Start")
        << "StartEmulation:segfault"
        << QStringList{u"The controller stopped during StartEmulation: "_qs + segfaultCause, code, details, noCore, live,
                       u"crash () at "_qs, u"FaultyController::StartEmulation"_qs, u"The last calls before it stopped:"_qs};
    QTest::newRow("a stack overflow in Start")
        << "StartEmulation:stackoverflow"
        << QStringList{u"The controller stopped during StartEmulation: "_qs + segfaultCause, code, details, noCore, live,
                       u"overflowStack"_qs};
    // The window cannot load: the box tells of the crash as of one in a call, less the calls.
    QTest::newRow("a crash in the factory")
        << "factory:segfault"
        << QStringList{u"No controller could be created: The controller stopped during the controller's creation: "_qs
                           + segfaultCause,
                       code, details, noCore, live, u"FaultyPlugin::createController"_qs};
}

void FaultyControllerTest::aCrashWithNoCoreShowsTheLiveHostsBacktrace()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, says);
#ifdef KALEIDON_SANITIZED_EXIT
    QSKIP("a sanitized host reports the crash itself and exits: it dies of no signal");
#endif
    const NoCoresScope noCores;
    FaultyBench bench(fault, true, [](SupervisorOptions &options) { options.isolation.backtrace = true; });
    BoxAnswerer boxes;
    const bool opened = bench.open();
    if (opened) {
        QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
        bench.click("StartButton");
    }
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 30000);
    const QString &text = boxes.texts.first();
    qsizetype at = 0;
    for (const QString &part : says) {
        at = text.indexOf(part, at);
        QVERIFY2(at >= 0, qPrintable(u"no \"%1\" in order in:\n%2"_qs.arg(part, text)));
    }
    QVERIFY2(boxes.fitted.first(), "the crash message is taller than the screen");
    QVERIFY2(!text.contains(u"(none)"_qs), qPrintable(text));
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(bench.window().isVisible(), opened);
}

void FaultyControllerTest::aControllerThatCannotBeCreatedIsToldWithItsCode_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<QString>("box");
    const QString refused = u"No controller could be created: refused by the fault table\n\nError code: -7 (0xFFFFFFF9)"_qs;
    QTest::newRow("refused, in the host") << "factory:error" << true << refused;
    QTest::newRow("refused, in the bench") << "factory:error" << false << refused;
    QTest::newRow("threw a stray exception, in the host")
        << "factory:runtime_error" << true
        << "No controller could be created: The controller's factory threw std::runtime_error: the fault table says "
           "so, which is not a ControllerError.\n\nError code: 1263796225 (0x4B540001)";
}

// The window cannot load: one box gives the factory's failure and its code, and no list of calls,
// since the controller never received one.
void FaultyControllerTest::aControllerThatCannotBeCreatedIsToldWithItsCode()
{
    QFETCH(QString, fault);
    QFETCH(bool, isolated);
    QFETCH(QString, box);
    FaultyBench bench(fault, isolated);
    BoxAnswerer boxes;
    QVERIFY(!bench.open());
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts.first(), box);
}

void FaultyControllerTest::aScreenReadersPressDuringACallCallsNothing_data()
{
    addBothModes();
}

void FaultyControllerTest::aScreenReadersPressDuringACallCallsNothing()
{
    QFETCH(bool, isolated);
    // Start runs an event loop of its own for half a second; meanwhile a screen reader presses
    // Check ROMS. That is no input event the window drops: the guard itself must refuse it.
    qputenv("KALEIDON_FAULT_MS", "500");
    FaultyBench bench(u"StartEmulation:nestedloop"_qs, isolated);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    bool pressed = false;
    QTimer::singleShot(150, &bench.window(), [&] {
        QAccessibleInterface *checkRoms = QAccessible::queryAccessibleInterface(bench.control("CheckRoms"));
        QVERIFY(checkRoms && checkRoms->actionInterface());
        checkRoms->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        pressed = true;
    });
    bench.click("StartButton");
    qunsetenv("KALEIDON_FAULT_MS");
    QVERIFY(pressed);
    QTest::qWait(100);
    QVERIFY2(!bench.calls().contains(u"CheckRomSet"_qs), qPrintable(bench.calls().join(u", ")));
    QCOMPARE(bench.calls().last(), u"StartEmulation"_qs);
    QCOMPARE(boxes.texts, QStringList{});
}

void FaultyControllerTest::aCabinetPressThatEndsTheControllerIsOneMessage_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("releasedDuringTheCall");  // else after it, once its message was answered
    QTest::addColumn<QString>("says");
    QTest::newRow("a crash in the press") << "SetSwitch:segfault" << false
                                          << "The controller stopped during SetSwitch: " + segfaultCause;
    // The user lets go while the press waits, and the host is ended meanwhile: the release held
    // for after the call finds no controller.
    QTest::newRow("a hung press ended") << "SetSwitch:block" << true
                                        << "The controller stopped during SetSwitch: signal 9 (Killed)";
}

void FaultyControllerTest::aCabinetPressThatEndsTheControllerIsOneMessage()
{
    QFETCH(QString, fault);
    QFETCH(bool, releasedDuringTheCall);
    QFETCH(QString, says);
    FaultyBench bench(fault, true);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(startGame(bench.window()));
    auto *down = bench.control<QPushButton>("DownButton");
    const QStringList hosts = hostProcesses();
    QCOMPARE(hosts.size(), 1);
    if (releasedDuringTheCall) {
        QTimer::singleShot(100, down, [down] { QTest::mouseRelease(down, Qt::LeftButton); });
        QTimer::singleShot(200, down, [host = hosts.first()] { ::kill(host.toInt(), SIGKILL); });
    }
    QTest::mousePress(down, Qt::LeftButton);
    if (!releasedDuringTheCall)
        QTest::mouseRelease(down, Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(says), qPrintable(boxes.texts.first()));
}

void FaultyControllerTest::aCrashedControllerRestartsFromTheMessage()
{
    FaultyBench bench(u"StartEmulation:segfault"_qs, true);
    QVERIFY(bench.open());
    const QStringList games = bench.gameNames();
    BoxAnswerer boxes;
    boxes.answer = restartCaption;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    bench.clearFault();
    bench.click("StartButton");
    QTRY_COMPARE(boxes.texts.size(), 1);
    // The load sequence again, with the run state stopped and the log kept.
    QTRY_COMPARE(bench.calls().mid(bench.calls().lastIndexOf(u"KeyboardEnabled"_qs)),
                 (QStringList{u"KeyboardEnabled"_qs, u"DmdOnly"_qs, u"TitleShown"_qs, u"DoubleSized"_qs,
                              u"GameList"_qs, u"SetSelectedGame"_qs, u"RomPath"_qs, u"ConfigPath"_qs, u"NvramPath"_qs,
                              u"SamplePath"_qs, u"ImagePath"_qs, u"BorderX"_qs, u"BorderY"_qs, u"WindowX"_qs,
                              u"WindowY"_qs}));
    QCOMPARE(bench.gameNames(), games);
    QCOMPARE(bench.control<QComboBox>("GameNames")->currentText(), u"<Default>"_qs);
    for (const char *name : {"StartButton", "StopButton", "PauseButton", "DownButton"})
        QVERIFY2(!bench.control(name)->isEnabled(), name);
    QCOMPARE(bench.logLines(), pickedGameLines);
    // The crash was told once, as it happened: letting the crashed host go destroyed no controller,
    // so it is no breach of its own.
    const auto *breach = bench.window().findChild<QDialog *>(u"BreachNotice"_qs);
    QVERIFY2(!breach || !breach->isVisible(), qPrintable(breach->findChild<QLabel *>()->text()));
    QVERIFY(startGame(bench.window()));
    QCOMPARE(bench.calls().last(), u"StartEmulation"_qs);
    QCOMPARE(hostProcesses().size(), 1);
}

// A process the controller left behind with the host's end of the channel writes onto it: once the
// bench has ended the host for it, the channel is closed and nothing more is read. (In the host's
// namespace, the writer ends with the host: it is left behind only where the kernel refuses one.)
void FaultyControllerTest::aProcessLeftOnTheChannelIsNotListenedTo()
{
    qputenv("KALEIDON_TEST_REFUSE_NAMESPACES", "1");
    const auto allowed = qScopeGuard([] { qunsetenv("KALEIDON_TEST_REFUSE_NAMESPACES"); });
    FaultyBench bench(u"StartEmulation:chattychild"_qs, true);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    bench.click("StartButton");
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().contains(u"ended after it sent what this bench cannot read"_qs),
             qPrintable(boxes.texts.first()));
    QTRY_VERIFY2(bench.recorded().contains(u"channel-closed"_qs), "the bench still reads the ended host's channel");
    QVERIFY(bench.window().isVisible());
}

void FaultyControllerTest::withNoControllerEveryHandlerSaysSo()
{
    FaultyBench bench(u"StartEmulation:abort"_qs, true);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    bench.click("StartButton");
    QTRY_COMPARE(boxes.texts.size(), 1);
    const qsizetype callsAfterCrash = bench.calls().size();
    for (const char *name : {"About", "CheckRoms", "GetMech"}) {
        bench.click(name);
        QTRY_COMPARE(boxes.texts.size(), 2);
        QVERIFY2(boxes.texts.last().startsWith(u"No controller is running"), qPrintable(boxes.texts.last()));
        QVERIFY(boxes.buttons.last().contains(restartCaption));
        boxes.texts.removeLast();
    }
    QCOMPARE(bench.calls().size(), callsAfterCrash);
    bench.clearFault();
    boxes.answer = restartCaption;
    bench.click("About");
    QTRY_COMPARE(bench.calls().last(), u"WindowY"_qs);
    bench.click("About");
    QCOMPARE(bench.calls().last(), u"ShowAboutDialog"_qs);
}

void FaultyControllerTest::aHostWaitingForADebuggerGoesOnWhenTheUserSays()
{
    FaultyBench bench(QString(), true, [](SupervisorOptions &options) { options.isolation.waitForDebugger = true; });
    QString notice;
    bool hangShown = false;
    QElapsedTimer waited;
    waited.start();
    // The window loads its controller while the host waits: the notice is answered meanwhile,
    // once the wait has gone on for longer than a call may before it counts as a hang.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *waiting = bench.window().findChild<QDialog *>(u"DebuggerNotice"_qs);
        auto *hang = bench.window().findChild<QDialog *>(u"HangNotice"_qs);
        hangShown = hangShown || (hang && hang->isVisible());
        if (!waiting || !waiting->isVisible() || waited.elapsed() < ControllerProxy::hangNotice.count() + 500)
            return;
        notice = waiting->findChild<QLabel *>()->text();
        answer.stop();
        QTest::mouseClick(waiting->findChild<QPushButton *>(u"GoOnButton"_qs), Qt::LeftButton);
    });
    answer.start(50);
    QVERIFY(bench.open());
    QVERIFY2(notice.contains(QRegularExpression(u"gdb -p \\d+"_qs)), qPrintable(notice));
    QVERIFY(!hangShown);
    QVERIFY(!bench.window().findChild<QDialog *>(u"DebuggerNotice"_qs)->isVisible());
    QVERIFY(bench.gameNames().contains(u"Alpha"_qs));
}

void FaultyControllerTest::aHangIsShownAndEndsWhenTheUserSays()
{
    FaultyBench bench(u"StartEmulation:block"_qs, true);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    EventCounter paints(&bench.window(), QEvent::Paint);

    QString notice;
    int paintsWhileWaiting = 0;
    whileWaiting(&bench.window(), [&] {
        auto *hang = bench.window().findChild<QDialog *>(u"HangNotice"_qs);
        if (!hang || !hang->isVisible()) {
            bench.window().update();
            return false;
        }
        notice = hang->findChild<QLabel *>()->text();
        paintsWhileWaiting = paints.count;
        // A click made during the call is dropped, not run after it.
        QTest::mouseClick(bench.control("Options"), Qt::LeftButton);
        QTest::mouseClick(hang->findChild<QPushButton *>(u"EndControllerButton"_qs), Qt::LeftButton);
        return true;
    });
    bench.click("StartButton");
    QVERIFY2(notice.startsWith(u"The controller has not returned from StartEmulation for 5 s."), qPrintable(notice));
    QVERIFY2(paintsWhileWaiting > 0, "the window did not paint while the call waited");
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(u"The controller stopped during StartEmulation: ended by the user after 5 s"),
             qPrintable(boxes.texts.first()));
    QTest::qWait(50);
    QVERIFY(!bench.calls().contains(u"ShowOptionsDialog"_qs));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(childProcesses().isEmpty());
}

void FaultyControllerTest::breachesAreToldAsTheyHappen_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QString>("inputDuringStart");  // "click" or a key, on GetMech; empty for none
    for (const bool isolated : {true, false}) {
        const char *mode = isolated ? "isolated" : "in-process";
        QTest::addRow("a slow start and a click made meanwhile, %s", mode)
            << isolated << "StartEmulation:nestedloop"
            << QStringList{u"StartEmulation(0, 99) took "_qs, u"ms, over the contract's bound of 100 ms"_qs,
                           u"A click on GetMech was dropped while StartEmulation ran"_qs}
            << "click";
        QTest::addRow("a slow start and Space pressed meanwhile, %s", mode)
            << isolated << "StartEmulation:nestedloop"
            << QStringList{u"A press of Space on GetMech was dropped while StartEmulation ran"_qs} << "Space";
        QTest::addRow("events after stop, %s", mode)
            << isolated << "StopEmulation:eventslater"
            << QStringList{u"OnSolenoid(0, 0) arrived after StopEmulation returned (3 times so far)"_qs} << "";
    }
}

void FaultyControllerTest::breachesAreToldAsTheyHappen()
{
    QFETCH(bool, isolated);
    QFETCH(QString, fault);
    QFETCH(QStringList, says);
    QFETCH(QString, inputDuringStart);
    FaultyBench bench(fault, isolated);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    // Clicked while the call runs its own event loop (or the bench waits for it).
    if (!inputDuringStart.isEmpty())
        whileWaiting(&bench.window(), [&] {
            if (!bench.control("StartButton")->isEnabled() || bench.control("StopButton")->isEnabled())
                return false;
            if (inputDuringStart == u"click")
                QTest::mouseClick(bench.control("GetMech"), Qt::LeftButton);
            else
                QTest::keyClick(bench.control("GetMech"), Qt::Key_Space);
            return true;
        });
    bench.click("StartButton");
    QTRY_VERIFY(bench.control("StopButton")->isEnabled());
    bench.click("StopButton");
    const auto *notice = bench.window().findChild<QDialog *>(u"BreachNotice"_qs);
    QVERIFY(notice);
    const auto text = [&] { return notice->findChild<QLabel *>()->text(); };
    for (const QString &sentence : says)
        QTRY_VERIFY2(text().contains(sentence), qPrintable(text()));
    QVERIFY(notice->isVisible());
    QVERIFY(!bench.calls().contains(u"MechValue"_qs));  // the click was dropped, not run after the call
    QCOMPARE(boxes.texts.size(), 0);                       // told without a modal box
    QVERIFY2(!notice->isActiveWindow(), "the notice took the focus from the window");
}

// The host ends by itself while the hang notice shows: the notice goes with the call it told of,
// and does not stay over the window once the bench has said how the call ended.
void FaultyControllerTest::theHangNoticeGoesWithTheCallItTold()
{
    FaultyBench bench(u"StartEmulation:block"_qs, true);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    whileWaiting(&bench.window(), [&] {
        const auto *hang = bench.window().findChild<QDialog *>(u"HangNotice"_qs);
        if (!hang || !hang->isVisible())
            return false;
        for (const QString &host : hostProcesses())
            ::kill(pid_t(host.toInt()), SIGKILL);
        return true;
    });
    bench.click("StartButton");
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(u"The controller stopped during StartEmulation: signal 9"_qs),
             qPrintable(boxes.texts.first()));
    QVERIFY(!bench.window().findChild<QDialog *>(u"HangNotice"_qs)->isVisible());
}

void FaultyControllerTest::theControllersDialogsStayAboveTheWindow()
{
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("only X11 lets a dialog of the host be transient for the bench's window");
    FaultyBench bench(u"ShowAboutDialog:dialog"_qs, true);
    QVERIFY(bench.open());
    bench.click("About");
    QCOMPARE(bench.recorded().last(), QStringLiteral("transient-for(%1)").arg(bench.window().winId()));
}

void FaultyControllerTest::theWindowKeepsItsLookWhenTheControllerChangesTheApplications_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("control");  // clicked once the window is open; none for the start
    QTest::newRow("as it is created") << "factory:restyle" << QString();
    QTest::newRow("in a dialog") << "ShowAboutDialog:restyle" << "About";
    QTest::newRow("in a call") << "SetSwitch:restyle" << "DownButton";
}

// In-process, the controller shares the bench's application; in its host it has one of its own.
void FaultyControllerTest::theWindowKeepsItsLookWhenTheControllerChangesTheApplications()
{
    QFETCH(QString, fault);
    QFETCH(QString, control);
    const QString styleName = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    const QLocale locale;
    const ApplicationLook asTheTestFoundIt;
    const auto putBack = qScopeGuard([&] { asTheTestFoundIt.putBack(); });
    // Each control's font and place in a window whose controller changed nothing.
    const auto looks = [](BenchWindow &window) {
        QStringList looks;
        for (const QWidget *control : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QRect place = control->geometry();
            looks << QStringLiteral("%1 %2 %3,%4 %5x%6")
                         .arg(control->objectName(), control->font().toString())
                         .arg(place.x())
                         .arg(place.y())
                         .arg(place.width())
                         .arg(place.height());
        }
        return looks;
    };
    QStringList unchangedLooks;
    {
        FaultyBench unchanged(QString(), false);
        QVERIFY(unchanged.open());
        unchangedLooks = looks(unchanged.window());
    }
    FaultyBench bench(fault, false);
    QVERIFY(bench.open());
    if (control == u"DownButton") {
        QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
        QVERIFY(startGame(bench.window()));
    }
    if (!control.isEmpty()) {
        QTest::mouseClick(bench.control(control.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(bench.calls().contains(fault.section(u':', 0, 0)));
    }
    QTRY_COMPARE(qApp->styleSheet(), QString());
    QCOMPARE(QApplication::style()->name(), styleName);
    QCOMPARE(QApplication::palette(), palette);
    QCOMPARE(QApplication::font(), font);
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(QLocale(), locale);
    QCOMPARE(looks(bench.window()), unchangedLooks);
    QCOMPARE(bench.control("Options")->layoutDirection(), Qt::LeftToRight);
}

void FaultyControllerTest::closingDuringACallWaitsForIt_data()
{
    addBothModes();
}

void FaultyControllerTest::closingDuringACallWaitsForIt()
{
    QFETCH(bool, isolated);
    // The controller runs its own event loop inside the options dialog for a while.
    qputenv("KALEIDON_FAULT_MS", "400");
    FaultyBench bench(u"ShowOptionsDialog:nestedloop"_qs, isolated);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    bool closedDuringCall = false;
    QTimer::singleShot(100, &bench.window(), [&] {
        // A second Options, a Start and a close, all while ShowOptionsDialog runs.
        QTest::mouseClick(bench.control("Options"), Qt::LeftButton);
        QTest::mouseClick(bench.control("About"), Qt::LeftButton);
        bench.window().close();
        closedDuringCall = !bench.window().isVisible();
    });
    bench.click("Options");
    QVERIFY(!closedDuringCall);
    QTRY_VERIFY(!bench.window().isVisible());
    const QStringList calls = bench.calls();
    QCOMPARE(calls.count(u"ShowOptionsDialog"_qs), 1);
    QVERIFY(!calls.contains(u"ShowAboutDialog"_qs));
    if (!isolated)  // in-process the call returned and its handler ran to its end
        QCOMPARE(calls.last(), u"WindowY"_qs);
    QVERIFY(boxes.texts.isEmpty());
    qunsetenv("KALEIDON_FAULT_MS");
}

void FaultyControllerTest::closingAtAnyMomentOfARestartEndsTheBench_data()
{
    QTest::addColumn<QString>("restartFault");  // what the fresh controller does; empty: nothing
    QTest::addColumn<int>("closeAfterMs");      // after Restart is clicked
    for (const int ms : {0, 5, 20, 60, 200})
        QTest::addRow("%d ms after Restart", ms) << QString() << ms;
    QTest::newRow("during the load's GameList") << "GameList:block" << 300;
    QTest::newRow("during a slow factory") << "factory:block" << 300;
    QTest::newRow("during a GameList that runs its own event loop") << "GameList:nestedloop" << 300;
}

// The user restarts a crashed controller, then clicks About and closes the window at some moment
// of the restart: the bench ends within the host's grace period, the click runs nothing, and no
// host is left (cleanup).
void FaultyControllerTest::closingAtAnyMomentOfARestartEndsTheBench()
{
    QFETCH(QString, restartFault);
    QFETCH(int, closeAfterMs);
    qputenv("KALEIDON_FAULT_MS", "10000");
    FaultyBench bench(u"StartEmulation:segfault"_qs, true);
    QVERIFY(bench.open());
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    // The host that crashes has its fault already; the fresh one is started with this one.
    if (restartFault.isEmpty())
        bench.clearFault();
    else
        qputenv("KALEIDON_FAULT", restartFault.toUtf8());
    bool finished = false;
    QObject::connect(&bench.window(), &QDialog::finished, &bench.window(), [&] { finished = true; });
    QElapsedTimer sinceClose;
    whileWaiting(&bench.window(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return false;
        QTimer::singleShot(closeAfterMs, &bench.window(), [&] {
            QTest::mouseClick(bench.control("About"), Qt::LeftButton);
            sinceClose.start();
            bench.window().close();
        });
        box->findChild<QPushButton *>(u"RestartControllerButton"_qs)->click();
        return true;
    });
    bench.click("StartButton");
    QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
    QVERIFY2(sinceClose.elapsed() < ControllerProxy::shutdownGrace.count() + 1000, qPrintable(QString::number(sinceClose.elapsed())));
    // The click ran nothing under the restart: if it ran at all, the restart had ended.
    const QStringList calls = bench.calls();
    const qsizetype about = calls.indexOf(u"ShowAboutDialog"_qs);
    QVERIFY2(about < 0 || about > calls.lastIndexOf(u"WindowY"_qs), qPrintable(calls.join(u' ')));
    QVERIFY(!bench.window().isVisible());
    qunsetenv("KALEIDON_FAULT_MS");
}

// A fresh controller whose factory keeps the bench waiting is announced as any call is, and the
// user can end it.
void FaultyControllerTest::aSlowRestartShowsTheHangNotice()
{
    FaultyBench bench(u"StartEmulation:segfault"_qs, true);
    QVERIFY(bench.open());
    QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    qputenv("KALEIDON_FAULT", "factory:block");
    BoxAnswerer boxes;
    boxes.answer = restartCaption;
    QString notice;
    whileWaiting(&bench.window(), [&] {
        auto *hang = bench.window().findChild<QDialog *>(u"HangNotice"_qs);
        if (!hang || !hang->isVisible())
            return false;
        notice = hang->findChild<QLabel *>()->text();
        boxes.answer = u"OK"_qs;
        QTest::mouseClick(hang->findChild<QPushButton *>(u"EndControllerButton"_qs), Qt::LeftButton);
        return true;
    });
    bench.click("StartButton");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 10000);
    QVERIFY2(notice.startsWith(u"The controller has not returned from the controller's creation for 5 s."),
             qPrintable(notice));
    QVERIFY2(boxes.texts.last().startsWith(u"No controller could be created: The controller stopped during the "
                                           "controller's creation: ended by the user after 5 s"_qs),
             qPrintable(boxes.texts.last()));
    QVERIFY(bench.window().isVisible());
}

void FaultyControllerTest::whatTheControllerStartedEndsWithTheBench_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("hostSignal");  // 0: the window closes; else the host ends by this signal
    QTest::addColumn<bool>("contained");  // false: the kernel refuses the host's namespaces
    for (const bool contained : {true, false}) {
        const char *where = contained ? "" : ", no namespaces";
        QTest::addRow("a child, the window closes%s", where) << "StartEmulation:fork" << 0 << contained;
        QTest::addRow("a child, the host crashes%s", where) << "StartEmulation:fork" << SIGSEGV << contained;
        QTest::addRow("a child, the host is killed%s", where) << "StartEmulation:fork" << SIGKILL << contained;
        QTest::addRow("a child in a session of its own, the window closes%s", where)
            << "StartEmulation:daemon" << 0 << contained;
    }
    // Only the host's namespace holds a process that left the host's group.
    QTest::newRow("a child in a session of its own, the host crashes") << "StartEmulation:daemon" << SIGSEGV << true;
    QTest::newRow("a child in a session of its own, the host is killed") << "StartEmulation:daemon" << SIGKILL << true;
}

// The controller starts a process and leaves it running: it ends with the host.
void FaultyControllerTest::whatTheControllerStartedEndsWithTheBench()
{
    QFETCH(QString, fault);
    QFETCH(int, hostSignal);
    QFETCH(bool, contained);
    if (!contained)
        qputenv("KALEIDON_TEST_REFUSE_NAMESPACES", "1");
    const auto allowed = qScopeGuard([] { qunsetenv("KALEIDON_TEST_REFUSE_NAMESPACES"); });
    FaultyBench bench(fault, true);
    QVERIFY(bench.open());
    BoxAnswerer boxes;
    QVERIFY(startGame(bench.window()));
    QCOMPARE(hostsAreContained(), contained);
    QString noted;
    QTRY_VERIFY((noted = bench.recorded().filter(u"forked("_qs).value(0)).size() > 0);
    const pid_t started = pid_t(noted.section(u'(', 1).chopped(1).toInt());
    QVERIFY(started > 0);
    QCOMPARE(::kill(started, 0), 0);
    if (hostSignal != 0) {
        const QStringList hosts = hostProcesses();
        QCOMPARE(hosts.size(), 1);
        ::kill(pid_t(hosts.first().toInt()), hostSignal);
        QTRY_COMPARE(boxes.texts.size(), 1);  // the controller stopped between calls
    } else {
        bench.window().close();
    }
    QTRY_VERIFY2(::kill(started, 0) != 0, "a process the controller started outlived its host");
}

QTEST_MAIN(FaultyControllerTest)
#include "test_faulty_controller.moc"
