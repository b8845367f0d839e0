// SPDX-License-Identifier: MIT
// The controller's life as the bench sees it, in one small state machine:
//   NoController --start()--> Running --the controller's process ends--> Stopped
//   Stopped --restart()--> Running;  any --release()--> NoController
// It creates the controller in-process or in the host, traces every call through one decorator,
// and reports a host that ends between calls, a call that keeps the bench waiting, and its end.
#pragma once

#include "CallTrace.h"
#include "ControllerFacility.h"
#include "IsolatedController.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class TracingController;

struct SupervisorOptions
{
    bool isolated = false;        // in the controller host; else inside the bench's own process
    IsolationOptions isolation;   // which controller, and (isolated) how it is run
    QString traceFile;            // when not empty: every call is also written there ("-": standard error)
    bool traceEveryEvent = false; // a trace line for every event, rather than one per batch
    // Isolated: a host already started for these options (launchHostEarly()), for the first
    // prepare() or start() to take. Shared so that the options stay copyable; one supervisor takes it.
    std::shared_ptr<LaunchedHost> launchedHost;
};

class ControllerSupervisor : public QObject
{
    Q_OBJECT

public:
    enum class State { NoController, Running, Stopped };
    Q_ENUM(State)

    // In-process controllers come from facility, which must outlive the supervisor.
    ControllerSupervisor(ControllerFacility &facility, SupervisorOptions options, QObject *parent = nullptr);
    ~ControllerSupervisor() override;

    // Opens the trace file, if one was given, and writes its header. False, with error set, when it cannot.
    bool openTrace(QString *error);
    // A breach of the contract seen outside any call's outcome (what, as the trace names it): counted
    // for the run, traced with the run's total, and announced by breachSeen().
    void reportBreach(const QString &what, const QString &message, qint64 count = 1);
    // The call in progress, or else the last one made ("StartEmulation"); empty before any.
    QString lastOperation() const;
    // Writes a lifecycle line (what, and its other fields) to the trace.
    void traceLifecycle(const QString &what, const QJsonObject &details = {});

    State state() const { return state_; }
    bool isolated() const { return options_.isolated; }
    // The controller while one is Running or Stopped (a stopped one fails every call), else nullptr.
    kaleidon::Controller *controller() const;
    const CallTrace &trace() const { return trace_; }

    // Isolated: starts the controller's host now (or takes the one options.launchedHost holds),
    // for start() to take, so that the host starts and loads its plugin while the bench builds its
    // window. Does nothing in-process, nor when the host cannot be started (start() then says why).
    void prepare();
    // Isolated: starts the host that a supervisor with options and facility would start, before
    // this program has more than a QCoreApplication, for SupervisorOptions::launchedHost. Nothing
    // in-process, or when it cannot be started (start() then tries again and says why). With
    // entry, the host's main linked into this program, the host's process runs it without exec
    // (launchHost()): then this program must be one thread with no Qt application, and options
    // must have been through settleHostPlaces().
    static std::shared_ptr<LaunchedHost> launchHostEarly(const ControllerFacility &facility,
                                                         const SupervisorOptions &options, HostEntry entry = nullptr);
    // Writes into options what a host's start asks this program's application (where the host's
    // program and the controllers are), while it has one.
    static void settleHostPlaces(const ControllerFacility &facility, SupervisorOptions &options);
    // Creates the controller: NoController or Stopped -> Running. Throws kaleidon::ControllerError
    // (the state is then NoController).
    void start();
    // Lets the controller go, without a stop request: any -> NoController.
    void release();
    // A fresh controller in place of the one before: release(), then start().
    void restart();
    // What the author should hear of the plugin folders (in both modes: the host searches this
    // bench's places): which of several plugins in one folder the controller comes from, then each
    // file that cannot be loaded and what runs in its place; empty when there is nothing to tell.
    QStringList pluginNotices() const;
    // How the controller's host crashed, for a debugger: its id, its core, its backtrace (isolated,
    // after a crash); else empty.
    QString crashDetails() const;
    // Ends the controller (isolated only): a call in progress fails as a crash. hung: it kept the
    // bench waiting, and its report says where (IsolationOptions::backtrace).
    void endController(const QString &how, bool hung = false);
    // Lets a host that waits for a debugger go on without one.
    void proceedWithoutDebugger();
    // The window the controller's dialogs stay above (isolated, on X11): told to the running host
    // at once, and to every host started later.
    void setParentWindow(quint64 windowId);
    // The window's frame (isolated): the host sends the controller's events a batch per frame.
    void setFrameInterval(std::chrono::milliseconds interval) { options_.isolation.frameInterval = interval; }

Q_SIGNALS:
    void stateChanged(ControllerSupervisor::State state);
    // The controller's process ended while no call was in progress.
    void stoppedBetweenCalls(qint32 code, const QString &description);
    // A call has kept the bench waiting this long; the user may end the controller.
    void callWaiting(const QString &operation, qint64 milliseconds);
    void callSettled();
    // The controller's host, process pid, waits for a debugger before it loads the plugin
    // (IsolationOptions::waitForDebugger); then the creation has ended, however it ended.
    void waitingForDebugger(qint64 pid);
    void debuggerWaitOver();
    // A breach of the contract: its kind, the first one's sentence, and how many of its kind this run.
    void breachSeen(const QString &what, const QString &message, qint64 total);

private:
    // Writes a line of the given kind to the trace, stamped now and with the calling thread's name.
    void traceRecord(TraceKind kind, const QString &what, const QJsonObject &details, qint64 count = 0);
    std::unique_ptr<kaleidon::Controller> create();
    std::unique_ptr<kaleidon::Controller> createIsolated();
    // The options the host runs with, its end and the controller's destruction traced, and its
    // start when traceStart (a host started ahead of the trace has its start traced when taken).
    IsolationOptions isolationOptions(bool traceStart);
    // What of isolationOptions() the host's command line is made from.
    static IsolationOptions hostOptions(const ControllerFacility &facility, const SupervisorOptions &options);
    // Lets the controller go and traces how long that took.
    void destroyController();
    TraceHeader traceHeader() const;
    // The plugin file the controller comes from, found once, and what of its folder it passed over.
    const PluginChoice &pluginChoice() const;
    // Writes what pluginNotices() tells to the trace, the first time only.
    void tracePluginNotices();
    void setState(State state);

    ControllerFacility &facility_;
    SupervisorOptions options_;
    CallTrace trace_;
    quint64 parentWindow_ = 0;
    State state_ = State::NoController;
    QHash<QString, qint64> breaches_;  // how many of each kind this run
    std::unique_ptr<TracingController> controller_;
    QPointer<ControllerProxy> proxy_;  // the controller behind controller_, when isolated
    mutable std::optional<PluginChoice> pluginChoice_;
    bool pluginsTraced_ = false;  // what pluginNotices() tells is traced once a run
    std::unique_ptr<ControllerProxy> prepared_;  // a host started ahead, for the next start()
};
