// SPDX-License-Identifier: MIT
// The supervisor's states and what a caller sees of a controller that misbehaves, in the host and
// in-process: the faulty plugin, its fault picked per case through KALEIDON_FAULT.
#include "BothModes.h"
#include "ControllerFacility.h"
#include "ControllerFailure.h"
#include "ControllerSupervisor.h"
#include "HostProcesses.h"
#include "IsolatedController.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <mutex>
#include <vector>

namespace {

// The path is compiled in by the build, so the tests load the plugin built for them and search no
// folder for it.
const QString faultyPlugin = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);
using State = ControllerSupervisor::State;

// Both modes load the same plugin file; the flag decides whether it runs in a host process or
// inside the test program. Tests change further options, such as the timeout or trace file, on the
// copy returned.
SupervisorOptions optionsFor(bool isolated)
{
    SupervisorOptions options;
    options.isolated = isolated;
    options.isolation.pluginFile = faultyPlugin;
    return options;
}

// The fault for the rest of one test function, and none after it.
class FaultScope
{
public:
    // A host process receives its environment when it is started, so the scope has to exist before
    // the supervisor starts. Changing the variable later does not reach a host that is already
    // running.
    explicit FaultScope(const QString &fault) { qputenv("KALEIDON_FAULT", fault.toUtf8()); }
    ~FaultScope() { qunsetenv("KALEIDON_FAULT"); }
    // Lets a test restart the controller without the fault while the scope object is still alive.
    // The destructor unsets the variable again, which does no harm.
    void clear() { qunsetenv("KALEIDON_FAULT"); }
};

// What a call threw, as a ControllerError; code 0 when it threw nothing.
template <typename Call>
kaleidon::ControllerError failureOf(Call call)
{
    // An exception of another type is not caught here and would fail the test, which is how the
    // tests notice a failure that was not turned into a ControllerError.
    try {
        call();
    } catch (const kaleidon::ControllerError &error) {
        // Returned by value as the base type, so a more derived error loses its type here. A test
        // that cares about the type has to catch it inside the call it passes in.
        return error;
    }
    // Code 0 marks a call that returned. Tests rely on it, or on this exact description, to
    // require success.
    return kaleidon::ControllerError(0, QStringLiteral("nothing was thrown"));
}

// Solenoid numbers as the caller received them, from whichever thread raised them.
class SolenoidRecorder
{
public:
    void attach(kaleidon::Controller &controller)
    {
        // The direct connection runs the lambda on the thread that raised the event, without an
        // event loop, hence the lock. The lambda holds a plain pointer to the recorder, which must
        // therefore outlive the raising of events.
        QObject::connect(&controller, &kaleidon::Controller::OnSolenoid, &controller,
                         [this](qint32 number, qint32) {
                             const std::lock_guard lock(mutex_);
                             numbers_.push_back(number);
                         }, Qt::DirectConnection);
    }
    // Returns a copy taken under the lock, so the caller can walk it while another thread goes on
    // appending.
    std::vector<qint32> numbers() const
    {
        const std::lock_guard lock(mutex_);
        return numbers_;
    }
    std::size_t count() const { return numbers().size(); }
    // The number at each position must equal that position: 0, 1, 3 fails at index 2, which
    // catches loss, repetition and reordering alike. An empty record passes, so callers check the
    // count first.
    bool inOrderFromZero() const
    {
        const std::vector<qint32> all = numbers();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] != qint32(i))
                return false;
        }
        return true;
    }

private:
    // Mutable because the const method numbers() has to lock it.
    mutable std::mutex mutex_;
    std::vector<qint32> numbers_;
};

}  // namespace

class SupervisorTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a fault left set by a test that
    // returned early does not reach the next one.
    void init() { qunsetenv("KALEIDON_FAULT"); }
    // Runs after the test function has returned and its locals are destroyed, so it also checks
    // that the supervisor's or proxy's destructor ended the host.
    void cleanup() { QVERIFY2(noChildLeft(), "a controller host outlived its test"); }

    void startsAndReleases_data();
    void startsAndReleases();
    void aCrashInACallStopsTheControllerUntilRestart_data();
    void aCrashInACallStopsTheControllerUntilRestart();
    void aCrashBetweenCallsIsReported();
    void aCallAfterAnUnnoticedEndFailsOnce_data();
    void aCallAfterAnUnnoticedEndFailsOnce();
    void aCallPastItsTimeoutEndsTheHost();
    void readingTheEventsAheadOfAReplyIsNotTheCallsTime();
    void throwsAreFailuresThatNameTheCall_data();
    void throwsAreFailuresThatNameTheCall();
    void aFailingFactoryLeavesNoController_data();
    void aFailingFactoryLeavesNoController();
    void eventsComeBeforeTheReplyRaisedAfterThem_data();
    void eventsComeBeforeTheReplyRaisedAfterThem();
    void aFloodFromAThreadArrivesWholeAndInOrder_data();
    void aFloodFromAThreadArrivesWholeAndInOrder();
    void theHostNumbersEveryEventItSends();
    void theHostSendsASteadyStreamOnceAFrame_data();
    void theHostSendsASteadyStreamOnceAFrame();
    void theHostSearchesWhereTheBenchDoes();
    void shutdownSaysHowTheHostEnded_data();
    void shutdownSaysHowTheHostEnded();
    void theTraceHoldsEveryCallInOrder();
    void aCrashReportHasTheHostsCoreAndBacktrace_data();
    void aCrashReportHasTheHostsCoreAndBacktrace();
    void aPluginPassedOverIsTracedInBothModes_data();
    void aPluginPassedOverIsTracedInBothModes();
    void aCoreIsLookedForWhereTheControllerMovedTheHost_data();
    void aCoreIsLookedForWhereTheControllerMovedTheHost();
    void aHangsReportSaysWhereItWaited();
    void everyBreachIsTracedWithTheRunsTotal_data();
    void everyBreachIsTracedWithTheRunsTotal();
    void theTraceFileReadsBackAsWritten_data();
    void theTraceFileReadsBackAsWritten();
    // Last: it tells the program to exit, after which no event loop of this test runs any more.
    void aWaitOnceTheProgramExitsBlocksOnTheChannel();
};

void SupervisorTest::startsAndReleases_data()
{
    addBothModes();
}

void SupervisorTest::startsAndReleases()
{
    QFETCH(bool, isolated);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(isolated));
    // The spy is attached before start() and must see two changes in the whole test: to Running,
    // and back to NoController. An intermediate state that was signalled would break the count.
    QSignalSpy states(&supervisor, &ControllerSupervisor::stateChanged);
    QCOMPARE(supervisor.state(), State::NoController);
    QVERIFY(!supervisor.controller());

    supervisor.start();
    QCOMPARE(supervisor.state(), State::Running);
    // The list comes back in the plugin's own order, "beta" first; sorting is left to the window.
    QCOMPARE(supervisor.controller()->GameList(QString()).toStringList(), (QStringList{u"beta"_qs, u"Alpha"_qs}));
    // In isolated mode one host process exists while the controller runs; in-process there must be
    // none.
    QCOMPARE(hostProcesses().size(), isolated ? 1 : 0);

    supervisor.release();
    QCOMPARE(supervisor.state(), State::NoController);
    QVERIFY(!supervisor.controller());
    QCOMPARE(states.size(), 2);
}

void SupervisorTest::aCrashInACallStopsTheControllerUntilRestart_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause");
    // The causes go into a regular expression, so the plain text of segfaultCause is escaped here,
    // while the other rows escape their parentheses by hand.
    QTest::newRow("segfault") << "StartEmulation:segfault" << QRegularExpression::escape(segfaultCause);
    QTest::newRow("abort") << "StartEmulation:abort" << "signal 6 \\(Aborted\\)";
    QTest::newRow("exit") << "StartEmulation:exit3" << "exited with status 3";
    // std::terminate ends in abort() by default, so the cause is the same signal 6 as for a direct
    // abort.
    QTest::newRow("terminate") << "StartEmulation:terminate" << "signal 6 \\(Aborted\\)";
    QTest::newRow("in SetSwitch") << "SetSwitch:abort" << "signal 6 \\(Aborted\\)";
}

void SupervisorTest::aCrashInACallStopsTheControllerUntilRestart()
{
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    FaultScope scope(fault);
    // The fault's first part names the call it strikes: "SetSwitch:abort" gives "SetSwitch", which
    // selects the call to make and the name expected in the message.
    const QString operation = fault.section(u':', 0, 0);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(true));
    supervisor.start();
    kaleidon::Controller &controller = *supervisor.controller();

    const kaleidon::ControllerError crash = failureOf([&] {
        operation == u"SetSwitch" ? controller.SetSwitch(6, 1) : controller.StartEmulation(0, 99);
    });
    QCOMPARE(crash.code(), ControllerFailure::HostCrashed);
    // Anchored at both ends, so nothing may surround the sentence. For the exit row it reads "The
    // controller stopped during StartEmulation: exited with status 3".
    const QRegularExpression expected(QStringLiteral("^The controller stopped during %1: %2$").arg(operation, cause));
    QVERIFY2(expected.match(crash.description()).hasMatch(), qPrintable(crash.description()));
    QCOMPARE(supervisor.state(), State::Stopped);
    // By the time the failing call has thrown, the dead host must be gone from the child processes
    // too, without an event loop having run in the test.
    QVERIFY(childProcesses().isEmpty());

    // The reference taken before the crash can still be called while the supervisor is Stopped.
    // Such a call fails with NoController and repeats the description of the crash, so a later
    // error still tells the cause.
    const kaleidon::ControllerError after = failureOf([&] { controller.GetSwitch(1); });
    QCOMPARE(after.code(), ControllerFailure::NoController);
    QVERIFY2(after.description().contains(crash.description()), qPrintable(after.description()));

    // The fault is lifted before the restart, because the new host takes its environment at that
    // moment and would otherwise crash in the same call.
    scope.clear();
    supervisor.restart();
    QCOMPARE(supervisor.state(), State::Running);
    // The controller is asked for again after the restart instead of using the earlier reference,
    // which was taken from the previous run.
    supervisor.controller()->StartEmulation(0, 99);
    supervisor.release();
}

void SupervisorTest::aCrashBetweenCallsIsReported()
{
    FaultScope scope(u"StartEmulation:crashlater"_qs);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(true));
    supervisor.start();
    // The spy is attached before the call, since the host dies some time after StartEmulation has
    // returned and no call is there to throw.
    QSignalSpy stopped(&supervisor, &ControllerSupervisor::stoppedBetweenCalls);
    supervisor.controller()->StartEmulation(0, 99);
    QVERIFY(stopped.wait(5000));
    // The signal carries the code first and the description second. The description names the last
    // call that returned, not one in progress.
    QCOMPARE(stopped.first().at(0).toInt(), ControllerFailure::HostCrashed);
    QVERIFY2(stopped.first().at(1).toString() == u"The controller stopped after StartEmulation returned: "_qs + segfaultCause,
             qPrintable(stopped.first().at(1).toString()));
    QCOMPARE(supervisor.state(), State::Stopped);
}

// The host ended while the bench ran no event loop, so nothing has told of it when the next call comes:
// that call fails, saying when the host ended (not during the call that learns of it), and the end
// is not told a second time as one between calls. Then a host that ends between calls is told of once.
void SupervisorTest::aCallAfterAnUnnoticedEndFailsOnce_data()
{
    QTest::addColumn<bool>("callFirst");
    QTest::addColumn<QString>("says");
    QTest::newRow("before any call") << false << "The controller stopped before GetSwitch: signal 9 (Killed)";
    QTest::newRow("after a call") << true << "The controller stopped after ButtonNumbering returned: signal 9 (Killed)";
}

void SupervisorTest::aCallAfterAnUnnoticedEndFailsOnce()
{
    QFETCH(bool, callFirst);
    QFETCH(QString, says);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(true));
    supervisor.start();
    // Gives the second row a last call that returned. Without it the message can just say that the
    // host ended before GetSwitch.
    if (callFirst)
        supervisor.controller()->ButtonNumbering();
    QSignalSpy betweenCalls(&supervisor, &ControllerSupervisor::stoppedBetweenCalls);
    const QStringList hosts = hostProcesses();
    // There must be exactly one host, because its process id is the one killed next.
    QCOMPARE(hosts.size(), 1);
    QVERIFY(::kill(pid_t(hosts.first().toInt()), SIGKILL) == 0);
    // In this file the state letter follows the command name in parentheses, so ") Z " means a
    // process that has died but has not been reaped by its parent. Waiting for it ensures that the
    // host is dead before the next call.
    QFile status(QStringLiteral("/proc/%1/stat").arg(hosts.first()));
    // The file is opened anew on each turn to read the current state. The loop gives up after 500
    // turns of 10 ms, about 5 s, and also ends if the file can no longer be opened.
    for (int i = 0; i < 500 && status.open(QIODevice::ReadOnly) && !status.readAll().contains(") Z "); ++i) {
        status.close();
        QThread::msleep(10);  // no event loop: the bench hears nothing of it meanwhile
    }

    const kaleidon::ControllerError failure = failureOf([&] { supervisor.controller()->GetSwitch(1); });
    QCOMPARE(failure.code(), ControllerFailure::HostCrashed);
    QCOMPARE(failure.description(), says);
    QCOMPARE(supervisor.state(), State::Stopped);
    // Runs the event loop for a moment, so that a second report of the same end would have the
    // chance to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(betweenCalls.size(), 0);

    // The second half kills a fresh host while the event loop runs. This time the end is told by
    // the signal, and after another 50 ms it must have come once.
    supervisor.restart();
    QVERIFY(::kill(pid_t(hostProcesses().value(0).toInt()), SIGKILL) == 0);
    QVERIFY(betweenCalls.wait(5000));
    QTest::qWait(50);
    QCOMPARE(betweenCalls.size(), 1);
    // No call is named, even in the row where ButtonNumbering had returned earlier: that call was
    // made to the previous host, and the restart forgets it.
    QCOMPARE(betweenCalls.first().at(1).toString(), u"The controller stopped: signal 9 (Killed)"_qs);
}

void SupervisorTest::aCallPastItsTimeoutEndsTheHost()
{
    FaultScope scope(u"StartEmulation:block"_qs);
    ControllerFacility facility;
    SupervisorOptions options = optionsFor(true);
    // The fault makes StartEmulation block, so the call can end just by this limit. The same
    // figure must appear in the error's description.
    options.isolation.callTimeout = std::chrono::milliseconds(300);
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    QElapsedTimer took;
    took.start();
    const kaleidon::ControllerError hang = failureOf([&] { supervisor.controller()->StartEmulation(0, 99); });
    // The bound is far above 300 ms because the time measured includes ending the host and
    // collecting it.
    QVERIFY2(took.elapsed() < 5000, "the call was not ended at its timeout");
    QCOMPARE(hang.code(), ControllerFailure::HostHung);
    QCOMPARE(hang.description(), u"StartEmulation did not return within 300 ms, so the controller was ended."_qs);
    QCOMPARE(supervisor.state(), State::Stopped);
    QVERIFY(childProcesses().isEmpty());
}

// The call raises a backlog of events and returns at once; the caller takes longer than the call's
// timeout to read them all. That is not the call's time: it returns, with every event before it.
void SupervisorTest::readingTheEventsAheadOfAReplyIsNotTheCallsTime()
{
    constexpr int events = 200000;  // 3 MiB, far more than the socket holds: read in many pieces
    FaultScope scope(u"GetSwitch:events"_qs);
    // The plugin reads the number of events from this variable, which must be set before the host
    // starts. The guard on the next line unsets it even when a failed check returns from the test
    // early.
    qputenv("KALEIDON_FAULT_EVENTS", QByteArray::number(events));
    const auto unsetEvents = qScopeGuard([] { qunsetenv("KALEIDON_FAULT_EVENTS"); });
    ControllerFacility facility;
    SupervisorOptions options = optionsFor(true);
    // Far longer than the call's own time, also under a sanitizer on two cores.
    options.isolation.callTimeout = std::chrono::milliseconds(1000);
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    int received = 0;
    // The events are handled on the calling thread while GetSwitch waits for its reply, so a plain
    // counter is enough and can be read as soon as the call returns.
    QObject::connect(supervisor.controller(), &kaleidon::Controller::OnSolenoid, supervisor.controller(),
                     [&received](qint32, qint32) {
                         if (++received % 1000 == 0)
                             QThread::msleep(15);  // a slow reader: 3 s for them all
                     });
    QElapsedTimer took;
    took.start();
    const kaleidon::ControllerError failure = failureOf([&] { supervisor.controller()->GetSwitch(1); });
    // Comparing the description rather than the code makes a failing run show what was thrown.
    QCOMPARE(failure.description(), u"nothing was thrown"_qs);
    QCOMPARE(received, events);
    // 200000 events with a pause of 15 ms after each 1000 make 200 pauses, 3000 ms in total. That
    // exceeds twice the timeout of 1000 ms, so the test really does read for longer than the call
    // was allowed.
    QVERIFY2(took.elapsed() > 2 * options.isolation.callTimeout.count(), "the reading was quicker than the timeout");
    QCOMPARE(supervisor.state(), State::Running);
}

void SupervisorTest::throwsAreFailuresThatNameTheCall_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("benchFailure");  // the bench's own failure, told apart by its type
    // The same faults are expected to give the same codes and descriptions in both modes, so each
    // is entered once isolated and once in-process.
    for (const bool isolated : {true, false}) {
        const char *mode = isolated ? "isolated" : "in-process";
        QTest::addRow("throw 42, %s", mode) << isolated << "StartEmulation:throw42" << int(ControllerFailure::StrayException)
                                             << "StartEmulation threw int, which is not a ControllerError." << true;
        QTest::addRow("runtime_error, %s", mode)
            << isolated << "GetSwitch:runtime_error" << int(ControllerFailure::StrayException)
            << "GetSwitch threw std::runtime_error: the fault table says so, which is not a ControllerError." << true;
        // An error the plugin throws itself must arrive with its own code and text unchanged, here
        // -7, and not as a failure of the bench.
        QTest::addRow("its own ControllerError, %s", mode) << isolated << "SetSwitch:error" << -7
                                                            << "refused by the fault table" << false;
        // The plugin uses the very code the bench has for a crashed host. The code alone then
        // cannot tell the two apart, so the type of the exception has to.
        QTest::addRow("its own ControllerError with the host's crash code, %s", mode)
            << isolated << "SetSwitch:hostcode" << int(ControllerFailure::HostCrashed)
            << "refused with a code of its own choosing" << false;
    }
}

void SupervisorTest::throwsAreFailuresThatNameTheCall()
{
    QFETCH(bool, isolated);
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(bool, benchFailure);
    FaultScope scope(fault);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(isolated));
    supervisor.start();
    kaleidon::Controller &controller = *supervisor.controller();
    const QString operation = fault.section(u':', 0, 0);
    bool caughtAsBenchFailure = false;
    // The type is noted inside the call, because failureOf hands back a plain ControllerError. The
    // inner handler throws the same exception on, so its code and description are still compared
    // below.
    const kaleidon::ControllerError error = failureOf([&] {
        try {
            if (operation == u"StartEmulation")
                controller.StartEmulation(0, 99);
            else if (operation == u"GetSwitch")
                controller.GetSwitch(3);
            else
                controller.SetSwitch(3, 1);
        } catch (const ControllerFailure::Error &) {
            caughtAsBenchFailure = true;
            throw;
        }
    });
    QCOMPARE(error.code(), code);
    QCOMPARE(error.description(), description);
    QCOMPARE(caughtAsBenchFailure, benchFailure);
    // The controller survives its own throws.
    QCOMPARE(supervisor.state(), State::Running);
    // A further call that returns its usual answer shows that the controller still works after the
    // throw, beyond the state saying so.
    QCOMPARE(controller.ButtonNumbering(), 1);
}

void SupervisorTest::aFailingFactoryLeavesNoController_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    // Throwing factories are tried in both modes. The crash, the missing plugin file and the
    // missing host program are tried isolated; a segfault in-process would take the test program
    // with it.
    for (const bool isolated : {true, false}) {
        const char *mode = isolated ? "isolated" : "in-process";
        QTest::addRow("throw 42, %s", mode) << isolated << "factory:throw42" << int(ControllerFailure::StrayException)
                                             << "The controller's factory threw int";
        QTest::addRow("its own ControllerError, %s", mode) << isolated << "factory:error" << -7
                                                            << "refused by the fault table";
    }
    QTest::newRow("segfault, isolated") << true << "factory:segfault" << int(ControllerFailure::HostCrashed)
                                        << "The controller stopped during the controller's creation: " + segfaultCause;
    // "no plugin" and "no host" are not faults for the plugin: the test recognises them below and
    // points the options at a path that does not exist.
    QTest::newRow("no such plugin file, isolated") << true << "no plugin" << int(ControllerFacility::NotRegistered)
                                                   << "is not a controller plugin";
    QTest::newRow("no host program") << true << "no host" << int(ControllerFailure::HostFailed)
                                     << "The controller host /nonexistent/kaleidon-controller-host could not be started";
}

void SupervisorTest::aFailingFactoryLeavesNoController()
{
    QFETCH(bool, isolated);
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, says);
    FaultScope scope(fault);
    ControllerFacility facility;
    SupervisorOptions options = optionsFor(isolated);
    if (fault == u"no plugin")
        options.isolation.pluginFile = QStringLiteral("/nonexistent/libnothing.so");
    if (fault == u"no host")
        options.isolation.hostExecutable = QStringLiteral("/nonexistent/kaleidon-controller-host");
    ControllerSupervisor supervisor(facility, options);
    // The error has to come out of start() itself, as there is no controller yet on which a later
    // call could fail.
    const kaleidon::ControllerError error = failureOf([&] { supervisor.start(); });
    QCOMPARE(error.code(), code);
    QVERIFY2(error.description().contains(says), qPrintable(error.description()));
    // A start that failed leaves NoController with a null pointer, unlike a crash of a running
    // controller, which leaves Stopped.
    QCOMPARE(supervisor.state(), State::NoController);
    QVERIFY(!supervisor.controller());
}

void SupervisorTest::eventsComeBeforeTheReplyRaisedAfterThem_data()
{
    addBothModes();
}

void SupervisorTest::eventsComeBeforeTheReplyRaisedAfterThem()
{
    QFETCH(bool, isolated);
    FaultScope scope(u"GetSwitch:events"_qs);
    // The plugin raises this many events inside GetSwitch before returning. The count is read
    // right after the call with no event loop in between, so events still queued at that point
    // would be missing from it.
    qputenv("KALEIDON_FAULT_EVENTS", "5000");
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(isolated));
    supervisor.start();
    SolenoidRecorder recorder;
    recorder.attach(*supervisor.controller());
    supervisor.controller()->GetSwitch(1);
    // Every event the controller raised before it returned has been handed on by now.
    QCOMPARE(recorder.count(), std::size_t(5000));
    // The count has been checked before this, which matters because an empty record would pass as
    // being in order.
    QVERIFY(recorder.inOrderFromZero());
    qunsetenv("KALEIDON_FAULT_EVENTS");
}

void SupervisorTest::aFloodFromAThreadArrivesWholeAndInOrder_data()
{
    addBothModes();
}

void SupervisorTest::aFloodFromAThreadArrivesWholeAndInOrder()
{
    QFETCH(bool, isolated);
    constexpr int events = 300000;
    // With this fault the events come from a thread of the controller and go on after
    // StartEmulation has returned, so the end of the call says nothing about how many have
    // arrived.
    FaultScope scope(u"StartEmulation:flood"_qs);
    qputenv("KALEIDON_FAULT_EVENTS", QByteArray::number(events));
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(isolated));
    supervisor.start();
    SolenoidRecorder recorder;
    recorder.attach(*supervisor.controller());
    supervisor.controller()->StartEmulation(0, 99);
    // Runs the event loop while waiting, for up to 20 s, until the full 300000 have been recorded.
    // A lost event makes it time out; a repeated or misplaced one is caught by the order check.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count(), std::size_t(events), 20000);
    QVERIFY(recorder.inOrderFromZero());
    supervisor.controller()->StopEmulation();
    qunsetenv("KALEIDON_FAULT_EVENTS");
}

// A receiver can account for every event: each carries the host's number, and each reply says
// how many the host had sent before it.
void SupervisorTest::theHostNumbersEveryEventItSends()
{
    constexpr quint32 events = 3000;
    FaultScope scope(u"GetSwitch:events"_qs);
    qputenv("KALEIDON_FAULT_EVENTS", QByteArray::number(events));
    IsolationOptions options;
    options.pluginFile = faultyPlugin;
    // The test works on the proxy directly, without a supervisor, because the event numbers and
    // the host's count are read from the proxy.
    const std::unique_ptr<ControllerProxy> proxy = startIsolatedController(options);
    std::vector<quint32> numbers;
    QObject::connect(proxy.get(), &kaleidon::Controller::OnSolenoid, proxy.get(),
                     [&](qint32, qint32) { numbers.push_back(proxy->deliveringEventNumber()); });
    // Nothing has been sent by a host that has just started, so the counts below come entirely
    // from the two calls.
    QCOMPARE(proxy->hostEventsSent(), 0u);
    proxy->GetSwitch(1);
    QCOMPARE(proxy->hostEventsSent(), events);
    proxy->GetSwitch(1);
    // The count runs on across calls: 3000 after the first and 6000 after the second.
    QCOMPARE(proxy->hostEventsSent(), 2 * events);
    QCOMPARE(numbers.size(), std::size_t(2 * events));
    // The numbering does not start again with each call either: the first event of the second call
    // must carry 3000.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        QCOMPARE(numbers[i], quint32(i));
    qunsetenv("KALEIDON_FAULT_EVENTS");
}

void SupervisorTest::theHostSendsASteadyStreamOnceAFrame_data()
{
    QTest::addColumn<bool>("startedEarly");
    QTest::newRow("a host started with the window's frame") << false;
    // Started before the window knew its frame, as the bench starts its first host.
    QTest::newRow("a host told the window's frame when it is taken") << true;
}

void SupervisorTest::theHostSendsASteadyStreamOnceAFrame()
{
    QFETCH(bool, startedEarly);
    // An event every fifth of a millisecond for half a second, a frame of 50 ms.
    constexpr int events = 2500;
    constexpr qint64 frameMs = 50;
    FaultScope scope(u"StartEmulation:stream"_qs);
    qputenv("KALEIDON_FAULT_EVENTS", QByteArray::number(events));
    ControllerFacility facility;
    SupervisorOptions options = optionsFor(true);
    // The early host is launched before setFrameInterval has been called, so it starts with
    // another frame. The limit on batches below holds for it just if the supervisor passes the new
    // frame on when it takes this host over.
    if (startedEarly)
        options.launchedHost = ControllerSupervisor::launchHostEarly(facility, options);  // the default frame
    ControllerSupervisor supervisor(facility, options);
    supervisor.setFrameInterval(std::chrono::milliseconds(frameMs));
    supervisor.start();
    kaleidon::Controller *controller = supervisor.controller();
    int batches = 0;
    std::vector<qint32> numbers;
    // Batches are offered by ForwardingController and not by the plain Controller interface, hence
    // the cast. The receiver counts the batches and keeps each event's first argument to check the
    // order.
    auto *batched = dynamic_cast<ForwardingController *>(controller);
    QVERIFY(batched && batched->deliverBatchesTo([&](ControllerEventBatch batch) {
        ++batches;
        for (const ControllerEvent &event : batch)
            numbers.push_back(event.first);
    }));
    QElapsedTimer streamed;
    streamed.start();
    controller->StartEmulation(0, 99);
    QTRY_COMPARE_WITH_TIMEOUT(numbers.size(), std::size_t(events), 10000);
    // The limit is worked out from the time measured, so a slow machine gets a higher one. A
    // stream of 500 ms with a frame of 50 ms allows 500 / 50 + 3 = 13 batches for 2500 events.
    const qint64 elapsed = streamed.elapsed();
    controller->StopEmulation();
    // A batch a frame, one more for the events before StartEmulation's reply, one at either end.
    QVERIFY2(batches <= elapsed / frameMs + 3, qPrintable(QStringLiteral("%1 batches in %2 ms").arg(batches).arg(elapsed)));
    // Grouping must not lose or reorder anything: joined together, the batches have to give 0 to
    // 2499 in order.
    for (int i = 0; i < events; ++i)
        QCOMPARE(numbers[std::size_t(i)], i);
    qunsetenv("KALEIDON_FAULT_EVENTS");
}

void SupervisorTest::theHostSearchesWhereTheBenchDoes()
{
    // A plugin found only in a folder this process added to its own library paths, ahead of the
    // simulator: the host does not have that folder unless the bench names it.
    QTemporaryDir scratch;
    // The plugin is placed in the subfolder "kaleidon-controllers" of the added path, since that
    // is where controllers are looked for below a library path.
    QVERIFY(QDir(scratch.path()).mkpath(u"kaleidon-controllers"_qs));
    QVERIFY(QFile::copy(faultyPlugin, scratch.filePath(u"kaleidon-controllers/libfaulty-copy.so"_qs)));
    QCoreApplication::addLibraryPath(scratch.path());
    // Library paths belong to the whole program, so the folder is taken out again even if a check
    // fails, before the temporary directory is deleted.
    const auto restore = qScopeGuard([&] { QCoreApplication::removeLibraryPath(scratch.path()); });
    ControllerFacility facility;
    QStringList gameLists;
    // No plugin file is set in these options, so the search decides what is loaded. The in-process
    // run comes first and gives the answer that the host's run must match.
    for (const bool isolated : {false, true}) {
        SupervisorOptions options;
        options.isolated = isolated;
        ControllerSupervisor supervisor(facility, options);
        supervisor.start();
        gameLists << supervisor.controller()->GameList(QString()).toStringList().join(u',');
    }
    QCOMPARE(gameLists.first(), u"beta,Alpha"_qs);  // the faulty plugin's, not the simulator's
    QCOMPARE(gameLists.last(), gameLists.first());
}

void SupervisorTest::shutdownSaysHowTheHostEnded_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("cleanly");
    QTest::addColumn<QString>("how");
    // Events that the host sent after the controller's destructor had returned. Zero is expected
    // throughout, also in the row where the destructor itself raises events.
    QTest::addColumn<int>("eventsAfter");
    QTest::addColumn<bool>("backtrace");  // IsolationOptions::backtrace
    QTest::newRow("a clean end") << "" << true << "exited with status 0" << 0 << false;
    QTest::newRow("a destructor that hangs") << "destructor:block" << false << "killed after 3 s" << 0 << false;
    QTest::newRow("a destructor that crashes") << "destructor:abort" << false << "signal 6 (Aborted)" << 0 << false;
    // The host waits for its backtrace to be taken, then dies of its own signal, not of the bench's kill.
    QTest::newRow("a destructor that crashes, with its backtrace")
        << "destructor:abort" << false << "signal 6 (Aborted)" << 0 << true;
    QTest::newRow("a destructor that hangs, with a backtrace asked for")
        << "destructor:block" << false << "killed after 3 s" << 0 << true;
    // Raised while the destructor ran, as a controller joining its thread does: none came after it returned.
    QTest::newRow("a destructor that raises events") << "destructor:events" << true << "exited with status 0" << 0
                                                     << false;
}

void SupervisorTest::shutdownSaysHowTheHostEnded()
{
    QFETCH(QString, fault);
    QFETCH(bool, cleanly);
    QFETCH(QString, how);
    QFETCH(int, eventsAfter);
    QFETCH(bool, backtrace);
    FaultScope scope(fault);
    QTemporaryDir scratch;
    const QString home = QDir::currentPath();
    QDir::setCurrent(scratch.path());  // where a host may dump its core
    // Declared after the temporary directory and so run before its removal: the program is back in
    // its old folder when the scratch one is deleted.
    const auto back = qScopeGuard([&] { QDir::setCurrent(home); });
    IsolationOptions options;
    options.pluginFile = faultyPlugin;
    options.backtrace = backtrace;
    std::unique_ptr<ControllerProxy> proxy = startIsolatedController(options);
    QVERIFY(proxy->hostRunning());
    // The proxy is shut down by hand because the result says how the host ended, which the
    // destructor could not hand back.
    const HostShutdown shutdown = proxy->shutdown();
    QCOMPARE(shutdown.how, how);
    QCOMPARE(shutdown.exitedCleanly, cleanly);
    QCOMPARE(shutdown.eventsAfterDestruction, eventsAfter);
    // A backtrace of the crash is expected when one was asked for and the host died of a signal.
    // The hanging destructor has the option set as well, but its "killed after 3 s" is not a
    // crash, so the text must be missing.
    QCOMPARE(proxy->crashDetails().contains(u"taken from the live process as it crashed"_qs),
             backtrace && how.startsWith(u"signal"));
    QVERIFY(!proxy->hostRunning());
    QVERIFY(childProcesses().isEmpty());
    // The proxy can still be called after its host has gone; the call fails with NoController
    // instead of waiting for a reply.
    QCOMPARE(failureOf([&] { proxy->GetSwitch(1); }).code(), ControllerFailure::NoController);
}

void SupervisorTest::theTraceHoldsEveryCallInOrder()
{
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, optionsFor(true));
    supervisor.start();
    kaleidon::Controller &controller = *supervisor.controller();
    controller.SetSelectedGame(u"Alpha"_qs);  // raises three events
    controller.SetSwitch(6, 1);
    failureOf([&] { controller.StartEmulation(0, 99); });
    QStringList seen;
    // Ten entries are asked for although four are expected, so an unexpected extra one would show
    // up in the comparison.
    for (const TraceRecord &entry : supervisor.trace().last(10))
        seen << entry.readable();
    // The three events raised by SetSelectedGame appear as one entry giving their number, the
    // first and the last, placed after the call that raised them. The calls' outcomes have no
    // entry here.
    QCOMPARE(seen, (QStringList{u"SetSelectedGame(\"Alpha\")"_qs, u"3 events: OnSolenoid(1, 1) ... OnSolenoid(1, 0)"_qs,
                                u"SetSwitch(6, 1)"_qs, u"StartEmulation(0, 99)"_qs}));
}

// The two patterns are told apart by the heading of the backtrace: the first expects gdb attached
// to a process id, the second gdb run on the host program with its core file.
void SupervisorTest::aCrashReportHasTheHostsCoreAndBacktrace_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("backtrace");  // what follows the first line, a regular expression
    // Taken from the host as it died, the crashing thread first, from the line of the plugin that
    // crashed on; and the host still died of its signal, leaving its core.
    QTest::newRow("a crash in a call")
        << "StartEmulation:segfault"
        << R"re(\nBacktrace of the crashing thread, taken from the live process as it crashed \(gdb -p \d+\):\n)re"
           R"re(Thread 1 .*\n#\d+ .*crash \(\) at .*FaultyPlugin.cpp:\d+\n(.*\n)*#\d+ .*FaultyController::StartEmulation)re";
    // A thread whose stack is full cannot run the handler: the host dies at once, and the
    // backtrace comes from its core.
    QTest::newRow("a stack overflow in a thread of the controller's")
        << "StartEmulation:threadoverflow"
        << R"re(\nBacktrace of the crashing thread \(gdb .*kaleidon-controller-host .*core\):\n#0 .*overflowStack)re";
}

void SupervisorTest::aCrashReportHasTheHostsCoreAndBacktrace()
{
    QFETCH(QString, fault);
    QFETCH(QString, backtrace);
#ifdef KALEIDON_SANITIZED_EXIT
    QSKIP("a sanitized host turns core dumps off");
#endif
    rlimit coreLimit{};
    // The hard limit is the ceiling up to which a process may raise its own soft limit, so at 0 no
    // core could be written whatever the bench does.
    if (::getrlimit(RLIMIT_CORE, &coreLimit) == 0 && coreLimit.rlim_max == 0)
        QSKIP("the hard core size limit is 0: no core can be dumped");
    const FaultScope scope(fault);
    QTemporaryDir scratch;
    const QString home = QDir::currentPath();
    QDir::setCurrent(scratch.path());  // where the host dumps its core
    SupervisorOptions options = optionsFor(true);
    options.isolation.backtrace = true;
    options.traceFile = scratch.filePath(u"trace.jsonl"_qs);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, options);
    QString error;
    // The trace is opened before the start, so that it covers the host from its beginning to the
    // crash.
    QVERIFY(supervisor.openTrace(&error));
    supervisor.start();
    // The process id is noted while the host is alive, because it cannot be looked up after the
    // crash and the report has to name it.
    const QStringList hosts = hostProcesses();
    QCOMPARE(hosts.size(), 1);
    failureOf([&] { supervisor.controller()->StartEmulation(0, 99); });
    // The folder matters just until the host has died, so the program goes back before the report
    // is examined.
    QDir::setCurrent(home);
    const QString report = supervisor.crashDetails();
    // The host's id as a debugger on this side takes it, whatever its own was in its namespace.
    QVERIFY2(report.contains(QRegularExpression(u"^The controller host was process "_qs + hosts.first()
                                                + u"; it dumped a core: "_qs
                                                + QRegularExpression::escape(scratch.filePath(u"core"_qs)))),
             qPrintable(report));
    QVERIFY2(report.contains(QRegularExpression(backtrace)), qPrintable(report));
    // The host's own handling of the signal must not show in the report: the backtrace has to
    // begin with the code that crashed.
    QVERIFY2(!report.contains(u"<signal handler called>"_qs), qPrintable(report));
    const std::optional<Trace> trace = readTraceFile(options.traceFile, &error);
    QVERIFY2(trace, qPrintable(error));
    const auto ended = *std::find_if(trace->records.cbegin(), trace->records.cend(),
                                     [](const TraceRecord &record) { return record.what == u"host-ended"; });
    // The trace must tell the same as the report, in separate fields: the signal's number, that a
    // core was dumped, and its path. The last field holds the whole report word for word.
    QCOMPARE(ended.details.value(u"signal").toInt(), SIGSEGV);
    QCOMPARE(ended.details.value(u"core_dumped").toBool(), true);
    QCOMPARE(ended.details.value(u"core").toString(), scratch.filePath(u"core"_qs));
    QCOMPARE(ended.details.value(u"report").toString(), report);
}

void SupervisorTest::aPluginPassedOverIsTracedInBothModes_data()
{
    addBothModes();
}

// An author's new build beside the old one: the controller comes from the first by name in
// either mode (the host searches the bench's places), and the trace says which was passed over.
void SupervisorTest::aPluginPassedOverIsTracedInBothModes()
{
    QFETCH(bool, isolated);
    QTemporaryDir folder;
    // Two different plugins serve the same name. "libmine-new.so" sorts before "libmine-old.so",
    // so the recording one must be loaded, and its game list tells it from the faulty one.
    QVERIFY(QFile::copy(QStringLiteral(KALEIDON_RECORDING_PLUGIN_FILE), folder.filePath(u"libmine-new.so"_qs)));
    QVERIFY(QFile::copy(faultyPlugin, folder.filePath(u"libmine-old.so"_qs)));
    ControllerFacility facility;
    // The search is narrowed to this one folder and no plugin file is set in the options, so the
    // choice between the two files is made by name order.
    facility.setSearchPaths({folder.path()});
    SupervisorOptions options;
    options.isolated = isolated;
    options.traceFile = folder.filePath(u"trace.jsonl"_qs);
    ControllerSupervisor supervisor(facility, options);
    QString error;
    QVERIFY(supervisor.openTrace(&error));
    supervisor.start();
    // The recording plugin lists one game of its own.
    QCOMPARE(supervisor.controller()->GameList(QString()).toStringList(), QStringList{u"from the plugin path"_qs});
    const QString notice = folder.path() + u" holds 2 plugins that serve \"Kaleidon.Controller\": libmine-new.so is "
                                           "loaded, the first by file name, and libmine-old.so is passed over"_qs;
    // The supervisor offers the notice directly as well; the trace must carry the same sentence as
    // its message.
    QCOMPARE(supervisor.pluginNotices(), QStringList{notice});
    supervisor.restart();  // told once a run
    supervisor.release();
    const std::optional<Trace> trace = readTraceFile(options.traceFile, &error);
    QVERIFY2(trace, qPrintable(error));
    // The header names the file that was actually loaded, although the options left it open.
    QCOMPARE(trace->header.pluginFile, folder.filePath(u"libmine-new.so"_qs));
    QList<TraceRecord> told;
    std::copy_if(trace->records.cbegin(), trace->records.cend(), std::back_inserter(told),
                 [](const TraceRecord &record) { return record.what == u"plugins-passed-over"; });
    // Restarting runs the same search again, yet the trace must hold one such record for the whole
    // run.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().details.value(u"loaded").toString(), folder.filePath(u"libmine-new.so"_qs));
    // The structured fields give full paths, while the message just gives file names after naming
    // the folder.
    QCOMPARE(told.first().details.value(u"passed_over").toArray(), QJsonArray{folder.filePath(u"libmine-old.so"_qs)});
    QCOMPARE(told.first().details.value(u"message").toString(), notice);
}

void SupervisorTest::aCoreIsLookedForWhereTheControllerMovedTheHost_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("backtrace");
    QTest::addColumn<bool>("named");  // the report names the core in the folder the host was moved to
    // The host tells of its signal and waits: its folder is read as it crashed.
    QTest::newRow("moved during the crashing call, with a backtrace") << "StartEmulation:elsewhere" << true << true;
    // Seen in its new folder once the call returned.
    QTest::newRow("moved in a call before the crash") << "StartEmulation:elsewherelater" << false << true;
    // Nobody saw where it went: the report says the core is somewhere the bench cannot know.
    QTest::newRow("moved during the crashing call") << "StartEmulation:elsewhere" << false << false;
}

// A relative core_pattern ("core") has the kernel write the core in the folder the host is in as
// it crashes, which the controller may have changed.
void SupervisorTest::aCoreIsLookedForWhereTheControllerMovedTheHost()
{
    QFETCH(QString, fault);
    QFETCH(bool, backtrace);
    QFETCH(bool, named);
#ifdef KALEIDON_SANITIZED_EXIT
    QSKIP("a sanitized host turns core dumps off");
#endif
    QFile patternFile(u"/proc/sys/kernel/core_pattern"_qs);
    QVERIFY(patternFile.open(QIODevice::ReadOnly));
    const QByteArray pattern = patternFile.readAll().trimmed();
    // A pattern starting with "|" pipes the core to a program and one starting with "/" gives a
    // fixed path. In neither case does the core land in the host's working folder, so there is
    // nothing to test.
    if (pattern.startsWith('|') || pattern.startsWith('/'))
        QSKIP("core_pattern names no file in the crashing process's folder");
    // The host's core limit is this program's, or its hard one with a backtrace asked for.
    rlimit coreLimit{};
    QCOMPARE(::getrlimit(RLIMIT_CORE, &coreLimit), 0);
    if (coreLimit.rlim_max == 0)
        QSKIP("the hard core size limit is 0: no core can be dumped");
    // The old limits are copied before the change, and the guard below puts them back. A child
    // process inherits the limits, so raising the soft one up to the hard one lets the host dump
    // its core.
    const rlimit before = coreLimit;
    coreLimit.rlim_cur = coreLimit.rlim_max;
    QCOMPARE(::setrlimit(RLIMIT_CORE, &coreLimit), 0);
    const auto limitBack = qScopeGuard([&] { ::setrlimit(RLIMIT_CORE, &before); });
    const FaultScope scope(fault);
    // The host starts in the first folder, and the plugin moves it to the second, whose path it
    // reads from the variable set on the next line.
    QTemporaryDir started, moved;
    qputenv("KALEIDON_FAULT_FOLDER", moved.path().toLocal8Bit());
    const auto folderBack = qScopeGuard([] { qunsetenv("KALEIDON_FAULT_FOLDER"); });
    const QString home = QDir::currentPath();
    QDir::setCurrent(started.path());
    // Declared after the two temporary directories and so run before they are deleted, whichever
    // check ends the test.
    const auto back = qScopeGuard([&] { QDir::setCurrent(home); });
    SupervisorOptions options = optionsFor(true);
    options.isolation.backtrace = backtrace;
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    QSignalSpy stopped(&supervisor, &ControllerSupervisor::stoppedBetweenCalls);
    const kaleidon::ControllerError failure = failureOf([&] { supervisor.controller()->StartEmulation(0, 99); });
    // Code 0 means that the call returned, as in the row that crashes later; the end is then told
    // by the signal. In the other rows the call itself fails and there is nothing to wait for.
    if (failure.code() == 0)
        QVERIFY(stopped.wait(5000));
    QDir::setCurrent(home);
    const QString report = supervisor.crashDetails();
    // However it was found, the core is where the kernel wrote it.
    const QStringList cores = QDir(moved.path()).entryList({u"core*"_qs}, QDir::Files);
    QVERIFY2(!cores.isEmpty(), "the kernel wrote no core in the folder the host was moved to");
    // The folder the host started in must hold no core, which proves that the move took effect
    // before the crash.
    QVERIFY(QDir(started.path()).entryList({u"core*"_qs}, QDir::Files).isEmpty());
    // The file may be called "core" or have a suffix such as the process id, depending on the
    // kernel's settings, so the name is taken from the folder.
    const QString core = QDir(moved.path()).filePath(cores.first());
    // When the bench knows the new folder, the report gives the core's full path and where the
    // host had been moved from.
    if (named) {
        QVERIFY2(report.contains(u"; it dumped a core: "_qs + core + u" (the controller had moved the host's working "
                                  "folder there from "_qs + started.path() + u')'),
                 qPrintable(report));
    } else {
        // Otherwise the report may not claim a place: it says where the core is not, quotes the
        // kernel's pattern and explains which folder that refers to.
        QVERIFY2(report.contains(u"; it dumped a core, but not in "_qs + started.path()
                                 + u", the folder it started in: the kernel writes it (core_pattern \""_qs
                                 + QString::fromLocal8Bit(pattern) + u"\") in the folder the host is in as it crashes"_qs),
                 qPrintable(report));
        QVERIFY2(report.contains(u"(run with --backtrace to have it named)"_qs), qPrintable(report));
    }
    // In neither case may the report say that there was no core, since the kernel did write one.
    QVERIFY2(!report.contains(u"no core of it was found"_qs), qPrintable(report));
}

void SupervisorTest::aHangsReportSaysWhereItWaited()
{
    const FaultScope fault(u"GetSwitch:block"_qs);
    SupervisorOptions options = optionsFor(true);
    options.isolation.backtrace = true;
    // The blocked call is ended after half a second. With a backtrace asked for, the host is
    // examined while it still hangs and is ended afterwards.
    options.isolation.callTimeout = std::chrono::milliseconds(500);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    const kaleidon::ControllerError hang = failureOf([&] { supervisor.controller()->GetSwitch(1); });
    QVERIFY2(hang.code() == ControllerFailure::HostHung, qPrintable(hang.description()));
    const QString report = supervisor.crashDetails();
    // The report must say that the bench ended the host, so no core is to be expected, and then
    // show where the threads waited, taken with gdb attached to the live process.
    QVERIFY2(report.contains(QRegularExpression(u"^The controller host was process \\d+; the bench ended it where it "
                                                "waited, so it dumped no core\nBacktrace of every thread where it "
                                                "waited \\(gdb -p \\d+\\):\n"_qs)),
             qPrintable(report));
    // The blocked call must be visible among the frames; that is what makes the report useful for
    // a hang.
    QVERIFY2(report.contains(u"FaultyController::GetSwitch"_qs), qPrintable(report));
}

void SupervisorTest::everyBreachIsTracedWithTheRunsTotal_data()
{
    addBothModes();
}

void SupervisorTest::everyBreachIsTracedWithTheRunsTotal()
{
    QFETCH(bool, isolated);
    // A thread of the controller goes on raising events after StopEmulation returned, over
    // several of the window's frames, so that they come in several batches.
    const FaultScope fault(u"StopEmulation:stream"_qs);
    constexpr std::size_t events = 1000;
    qputenv("KALEIDON_FAULT_EVENTS", QByteArray::number(qulonglong(events)));
    const auto unsetEvents = qScopeGuard([] { qunsetenv("KALEIDON_FAULT_EVENTS"); });
    QTemporaryDir scratch;
    SupervisorOptions options = optionsFor(isolated);
    options.traceFile = scratch.filePath(u"trace.jsonl"_qs);
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, options);
    QString error;
    QVERIFY(supervisor.openTrace(&error));
    supervisor.start();
    // Keeps the total from the latest signal. Other kinds of breach are ignored, so they cannot
    // disturb the comparison with the trace.
    qint64 toldTotal = 0;
    connect(&supervisor, &ControllerSupervisor::breachSeen, this,
            [&](const QString &what, const QString &, qint64 total) {
                if (what == u"event-after-stop")
                    toldTotal = total;
            });
    kaleidon::Controller &controller = *supervisor.controller();
    controller.SetSelectedGame(u"Alpha"_qs);
    controller.StartEmulation(0, 99);
    // Attached after SetSelectedGame and StartEmulation, so the events raised by selecting the
    // game are not counted among the 1000 expected from the thread.
    SolenoidRecorder recorder;
    recorder.attach(controller);
    controller.StopEmulation();
    // The thread starts as StopEmulation ends: on a busy machine many of its events may come
    // before the call has returned, so the test waits for them all and asks only that the
    // later ones were told.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= events, 20000);
    // Gives the event loop time to deliver the breach signals of the last batch before their total
    // is read.
    QTest::qWait(100);
    QVERIFY2(toldTotal > 0, "every event came before StopEmulation returned: the test shows nothing");
    // Released before the file is read, so that the trace holds the run to its end.
    supervisor.release();
    const std::optional<Trace> trace = readTraceFile(options.traceFile, &error);
    QVERIFY2(trace, qPrintable(error));
    qint64 counted = 0;
    int lines = 0;
    qint64 lastTotal = 0;
    for (const TraceRecord &record : trace->records) {
        if (record.kind != TraceKind::Breach || record.what != u"event-after-stop")
            continue;
        ++lines;
        // Each line has the number of events in its own batch and the total so far. With batches
        // of 300, 400 and 300 the totals must read 300, 700 and 1000.
        counted += record.count;
        lastTotal = record.details.value(u"total"_qs).toInteger();
        QCOMPARE(lastTotal, counted);
    }
    // With a single line the batch's count and the run's total are the same number, so at least
    // two are needed to show that the total adds up.
    QVERIFY2(lines > 1, "the events came in one batch: the test shows nothing");
    // The last total in the file must be the one last told through the signal.
    QCOMPARE(lastTotal, toldTotal);
}

void SupervisorTest::theTraceFileReadsBackAsWritten_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<bool>("everyEvent");
    QTest::addColumn<QStringList>("kinds");
    // The expected records for selecting a game: the call, its events, then its outcome. Batched,
    // the three events share one record; otherwise each has its own, with its arguments.
    const QStringList batched{u"call SetSelectedGame"_qs, u"events 3"_qs, u"outcome SetSelectedGame"_qs};
    const QStringList every{u"call SetSelectedGame"_qs, u"event OnSolenoid(1, 1)"_qs, u"event OnSolenoid(2, 1)"_qs,
                            u"event OnSolenoid(1, 0)"_qs, u"outcome SetSelectedGame"_qs};
    const QStringList calls{u"call StartEmulation"_qs, u"outcome StartEmulation"_qs};
    // An isolated run has two more records than one in-process: the host's start before the
    // controller is created, and its end after the controller is destroyed.
    const QStringList hostStart{u"lifecycle host-started"_qs, u"lifecycle created"_qs};
    const QStringList hostEnd{u"lifecycle destroyed"_qs, u"lifecycle host-ended"_qs};
    QTest::newRow("isolated, batched") << true << false << hostStart + batched + calls + hostEnd;
    QTest::newRow("isolated, every event") << true << true << hostStart + every + calls + hostEnd;
    QTest::newRow("in-process, batched")
        << false << false << QStringList{u"lifecycle created"_qs} + batched + calls + QStringList{u"lifecycle destroyed"_qs};
    QTest::newRow("in-process, every event")
        << false << true << QStringList{u"lifecycle created"_qs} + every + calls + QStringList{u"lifecycle destroyed"_qs};
}

void SupervisorTest::theTraceFileReadsBackAsWritten()
{
    QFETCH(bool, isolated);
    QFETCH(bool, everyEvent);
    QFETCH(QStringList, kinds);
    // Makes StartEmulation throw the plugin's own error, so that the trace has one outcome with a
    // failure next to one without.
    const FaultScope fault(u"StartEmulation:error"_qs);
    QTemporaryDir scratch;
    SupervisorOptions options = optionsFor(isolated);
    options.traceFile = scratch.filePath(u"trace.jsonl"_qs);
    options.traceEveryEvent = everyEvent;
    {
        // The facility and the supervisor live in an inner block, so both are destroyed and the
        // file is complete when it is read back.
        ControllerFacility facility;
        ControllerSupervisor supervisor(facility, options);
        QString error;
        QVERIFY(supervisor.openTrace(&error));
        supervisor.start();
        supervisor.controller()->SetSelectedGame(u"Alpha"_qs);  // raises three events
        failureOf([&] { supervisor.controller()->StartEmulation(0, 99); });
        supervisor.release();
    }
    QString error;
    const std::optional<Trace> trace = readTraceFile(options.traceFile, &error);
    QVERIFY2(trace, qPrintable(error));
    // The header has to describe the run by itself: format version, mode, whether events were
    // written singly, and the plugin by path and SHA-256 hash.
    QCOMPARE(trace->header.version, traceFormatVersion);
    QCOMPARE(trace->header.isolated, isolated);
    QCOMPARE(trace->header.everyEvent, everyEvent);
    QCOMPARE(trace->header.pluginFile, faultyPlugin);
    QCOMPARE(trace->header.pluginSha256, fileSha256(faultyPlugin));
    QStringList seen;
    for (const TraceRecord &record : trace->records) {
        switch (record.kind) {
        case TraceKind::Call:
        // Call and outcome are separate records that both carry the operation's name, so they
        // share a branch and differ by their prefix.
        case TraceKind::Outcome:
            seen << (record.isCall() ? u"call "_qs : u"outcome "_qs) + record.operation;
            break;
        case TraceKind::Events:
            seen << u"events "_qs + QString::number(record.count);
            break;
        case TraceKind::Event:
            seen << u"event "_qs + readableEvent(record.first);
            break;
        case TraceKind::Lifecycle:
            seen << u"lifecycle "_qs + record.what;
            break;
        // A record of a kind not expected here is still entered, so it breaks the comparison below
        // instead of going unnoticed.
        default:
            seen << u"other"_qs;
        }
    }
    QCOMPARE(seen, kinds);
    // Each record gave one entry in seen, and seen equals kinds, so a position in kinds is also
    // the position of the record in the trace.
    const TraceRecord &failed = trace->records.at(kinds.indexOf(u"outcome StartEmulation"_qs));
    QVERIFY(failed.failure);
    QCOMPARE(failed.failure->kind, FailureKind::Controller);
    QCOMPARE(failed.failure->code, -7);
    // An outcome refers to its call by the call's sequence number, which links the two even with
    // event records in between.
    QCOMPARE(failed.call, trace->records.at(kinds.indexOf(u"call StartEmulation"_qs)).sequence);
    // The last record of an isolated run is the host's end, here a normal exit with status 0: the
    // error thrown by StartEmulation did not bring the host down.
    if (isolated)
        QCOMPARE(trace->records.last().details.value(u"exit_status").toInt(), 0);
}

// The program has been told to exit (its window closed) while a call still waits: no event loop
// runs any more, and the wait blocks on the channel until the call's end rather than turning round
// without end (which took all the processor and, with each turn's timer, all the memory).
void SupervisorTest::aWaitOnceTheProgramExitsBlocksOnTheChannel()
{
    FaultScope scope(u"StartEmulation:block"_qs);
    ControllerFacility facility;
    SupervisorOptions options = optionsFor(true);
    // Long enough to tell a wait that blocks from one that keeps turning: the call lasts 1.5 s
    // either way, so the difference shows in the processor time used.
    options.isolation.callTimeout = std::chrono::milliseconds(1500);
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    // Told to exit before the call is made, so the whole wait happens in a program whose event
    // loops return at once.
    QCoreApplication::exit(0);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const kaleidon::ControllerError hang = failureOf([&] { supervisor.controller()->StartEmulation(0, 99); });
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // The timeout must still work without an event loop: the call ends as a hang and does not wait
    // for ever.
    QCOMPARE(hang.code(), ControllerFailure::HostHung);
    // Adds user and system time and converts to milliseconds: 0 s with 120000 and 30000
    // microseconds gives 150 ms. RUSAGE_SELF covers this process with its threads, not the host.
    const auto cpuMs = [](const rusage &usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    // A wait that turns round takes the whole 1.5 s of processor time.
    QVERIFY2(cpuMs(after) - cpuMs(before) < 500, qPrintable(QString::number(cpuMs(after) - cpuMs(before))));
}

// Creates a QCoreApplication, which provides the event loop needed for the signals and timed waits
// without requiring a display.
QTEST_GUILESS_MAIN(SupervisorTest)
#include "test_supervisor.moc"
