// SPDX-License-Identifier: MIT
// A controller running in a process of its own, the controller host: the bench outlives whatever
// the controller does, and a controller that crashes, hangs or throws becomes a failed call.
#pragma once

#include "CallState.h"
#include "CrashReport.h"
#include "ForwardingController.h"
#include "HostLaunch.h"
#include "IsolationOptions.h"
#include "SanitizerRun.h"
#include "WireFormat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChannelSocket;
class QSocketNotifier;

// What became of the host when the proxy let the controller go.
struct HostShutdown
{
    bool exitedCleanly = false;            // exit status 0, no signal, within the grace period
    bool hadEnded = false;                 // it had ended before it was let go: no controller was destroyed
    QString how;                           // e.g. "exited with status 0", "signal 11 (Segmentation fault)", "killed after 3 s"
    std::chrono::microseconds destroyTook{0}; // time the controller's destructor took in the host
    int eventsAfterDestruction = 0;        // events that reached the bench after the controller was destroyed
    QStringList leftRunning;               // the processes the controller started and left running (ended since)
    QStringList sanitizerReports;          // what the sanitizer reported after the last call, whole
};

// The bench's side of a controller running in the host: a kaleidon::Controller like any other.
// It lives on the thread that starts it, and emits the controller's events there, in the order the
// controller raised them, before the reply of any call that returned after them.
class ControllerProxy : public ForwardingController
{
    Q_OBJECT

public:
    // How long a host may take to end after the controller was let go before it is killed.
    static constexpr std::chrono::milliseconds shutdownGrace{3000};
    // How long a host that still runs once its end of the channel has closed may take to end
    // before it is killed: a host ends moments after its descriptors close.
    static constexpr std::chrono::milliseconds closedChannelGrace{500};
    // A call that has not returned after this long is reported by callWaiting() (dialogs excepted).
    static constexpr std::chrono::milliseconds hangNotice{5000};

    ~ControllerProxy() override;

    // Destroys the controller in the host, waits for the host to exit (killed after 3 s) and says how it went.
    // The destructor does the same when shutdown() was not called.
    HostShutdown shutdown();

    // Destroys the controller and creates a fresh one in the same host process, as a second
    // session would: throws as the first creation does, or as a call when the host ends.
    void recreateController();

    // Whether the host still runs; false once it has ended, however it ended.
    bool hostRunning() const;
    // The host's process id, also once it has ended.
    qint64 hostPid() const { return hostPid_; }
    // Once the host crashed (a signal of its own, not the bench ending it): its process id, where
    // its core went, and with IsolationOptions::backtrace the crashing thread's backtrace. Else empty.
    const QString &crashDetails() const { return crashDetails_; }
    // Ends the host now; a call in progress then fails as a crash, "stopped during <Operation>: <how>".
    void endHost(const QString &how);
    // The same for a host that keeps a call waiting: its report gives its id, and with
    // IsolationOptions::backtrace every thread's backtrace, taken before it is ended.
    void endHungHost(const QString &how);
    // The bench's window (an X11 window id), for the controller's dialogs to stay above it.
    void setParentWindow(quint64 windowId);
    // A host that waits for a debugger goes on without one.
    void proceed();
    // The window's frame, for a host started before the window knew it: the host paces the
    // controller's events by it from now on.
    void setFrameInterval(std::chrono::milliseconds interval);

    // The host's number of the event being emitted (from 0 at the controller's creation): a
    // receiver of OnSolenoid and OnStateChange reads it to tell a lost, repeated or reordered event.
    quint32 deliveringEventNumber() const { return deliveringNumber_; }
    // How many events the host had numbered and sent by its latest reply: all of them have been
    // emitted before that reply's call returned.
    quint32 hostEventsSent() const { return hostEventsSent_; }

    // The host sends the events in batches: each is handed on whole.
    bool deliverBatchesTo(ControllerEventSink sink) override;

Q_SIGNALS:
    // The host ended; duringCall when a call was in progress (which then fails with code and description).
    void hostStopped(qint32 code, const QString &description, bool duringCall);
    // A call has been waiting for its reply this long (repeated while it waits, from hangNotice on).
    void callWaiting(const QString &operation, qint64 milliseconds);
    // The call that callWaiting() reported has ended, by its reply or by a failure.
    void callSettled();

protected:
    QVariant forward(Operation operation, const QVariantList &arguments) override;

private:
    friend std::unique_ptr<ControllerProxy> spawnIsolatedController(const IsolationOptions &options,
                                                                    std::unique_ptr<LaunchedHost> launched);
    friend std::unique_ptr<ControllerProxy> startIsolatedController(std::unique_ptr<ControllerProxy> spawned);
    ControllerProxy(const IsolationOptions &options, std::unique_ptr<LaunchedHost> host);

    // Reads the host's channel from now on, and watches for its end.
    void takeHost();
    // Waits until the host has created the controller; throws its failure when it could not.
    void awaitController();
    void send(const QByteArray &frame);
    // Reads what has arrived: events are emitted, replies and answers kept.
    void readChannel();
    // False when the frame is not one this bench can read: the host has breached the protocol.
    bool take(const wire::Frame &frame);
    bool takeEvents(const std::optional<wire::Events> &batch);
    template <typename Message>
    bool keep(std::optional<Message> &kept, std::optional<Message> decoded);
    // Waits until arrived() holds, painting and timers going on once the wait is long; throws when
    // the host ends or the wait exceeds the call timeout. what names the call for the failure.
    // sequence: the call's, 0 for the controller's creation.
    void waitFor(const std::function<bool()> &arrived, const QString &what, bool userMayTakeTime,
                 quint32 sequence = 0);
    // When a host that ended during the wait for call `what` ended, as the host noted it: "during
    // GetSwitch", "after GetSwitch returned", or after the call before it returned.
    QString whenItEnded(const QString &what, quint32 sequence) const;
    // Waits a moment, while the host still runs call sequence after its channel closed, for the
    // call to end or the host to.
    void settleCallState(quint32 sequence);
    // Whether the host has begun and returned from the call with this sequence.
    bool returnedInHost(quint32 sequence) const;
    // "after StartEmulation returned", or "before <next>" when no call had returned.
    QString betweenCalls(const QString &next) const;
    void waitForChannel(std::chrono::milliseconds longest);
    // Whether the host's end of the channel has closed, though nothing has told us yet: it has
    // ended, or is ending. Asks the kernel; costs no wait.
    bool channelClosed() const;
    // Watches the channel for a moment without sleeping; true when something arrived.
    bool spinUntilReadable() const;
    // The host has ended: when ("during StartEmulation") and how, as a HostCrashed failure.
    [[noreturn]] void failStopped(const QString &when);
    void noticeStopped();
    // Waits for the host's exit (or kills it), ends its process group, closes the channel and notes
    // how it ended.
    void reap(std::chrono::milliseconds grace);
    // Waits at most grace for the host to end, answering its crash notice meanwhile; true when it has ended.
    bool awaitHostExit(std::chrono::milliseconds grace);
    // With IsolationOptions::backtrace: when the host has told of a fatal signal and waits, takes
    // every thread's backtrace from it, lets it go on to die of its signal and waits for its end.
    // True when it had told of one. Costs a poll when it has not.
    bool takeCrashNotice();
    // Once the host has ended: reads what it sent before it ended, then closes the channel.
    void closeChannel();
    QString howItEnded() const;
    // Tells options_.hostEnded, once, how the host ended.
    void tellEnded();
    // The sanitizer's reports since the last look (all it wrote, once the host has ended), each
    // written whole to the host's standard error.
    QStringList takeSanitizerReports(bool everything = false);
    // Fails the call `what` when the sanitizer reported during it or since the call before it.
    void failOnSanitizerReport(const QString &what);
    // "\nAddressSanitizer reported: ERROR: ..." for the reports a host that ended left; else empty.
    QString sanitizerEpitaph();
    // Notes the host's working folder, where a relative core_pattern has its core written, when
    // a crash could write one there.
    void noteWorkingFolder();

    IsolationOptions options_;
    std::unique_ptr<LaunchedHost> host_;
    ChannelSocket *channel_ = nullptr;
    QSocketNotifier *hostExit_ = nullptr;  // readable once the host has ended
    QSocketNotifier *crashNotice_ = nullptr;  // readable once the host tells of a fatal signal, or has ended
    wire::FrameReader reader_;
    quint32 nextSequence_ = 1;
    quint32 deliveringNumber_ = 0;
    quint32 hostEventsSent_ = 0;
    quint64 bytesReceived_ = 0;  // all the host has sent so far
    qint64 hostPid_ = 0;
    QString executable_;  // the host's program, whose name its core is named by
    QString image_;       // the program file its process ran, whose code gdb reads with the core
    std::chrono::milliseconds frameInterval_;  // the frame the host paces its events by
    QDateTime launchedAt_;
    HostFolders folders_;  // where the host started, and was last seen
    bool watchFolder_ = false;  // a crash of the host may write a core into its working folder
    QString crashDetails_;  // once a crash of the host was reaped: its id, core and backtrace
    bool endTold_ = false;
    bool groupEnded_ = false;  // the host's process group was ended once the host had ended

    ControllerEventSink batchSink_;  // when set, takes the events in place of the signals
    std::vector<ControllerEvent> batch_;  // the batch handed to batchSink_, kept for its capacity

    std::optional<wire::Ready> ready_;
    std::optional<wire::Reply> reply_;
    std::optional<wire::Destroyed> destroyed_;
    bool callInProgress_ = false;
    bool letGo_ = false;           // Destroy was sent: events are no longer emitted
    int eventsAfterDestroy_ = 0;
    QString endedHow_;             // set when the bench ended the host itself
    bool stopped_ = false;         // the host has ended and that was told
    bool breached_ = false;        // the host sent what this bench cannot read: nothing more is read
    QString stoppedBecause_;       // what the first failure after its end said
    QString returnedOperation_;    // the call that returned last
    CallState callState_;
    std::optional<HostShutdown> shutdown_;
    SanitizerLog sanitizerLog_;
    std::optional<QString> hangBacktrace_;  // set when the host was ended for keeping a call waiting
    QString liveBacktrace_;  // taken from the host as it crashed, when it told of its signal
    QStringList untoldReports_;   // reported between calls: failed with the next call
    QString untoldWhen_;          // when they came: "after SetSwitch returned"
};

// Starts a host and creates the controller in it. Throws kaleidon::ControllerError when the host cannot be started
// or the controller cannot be created (the facility's codes and descriptions, passed through from the host).
std::unique_ptr<ControllerProxy> startIsolatedController(const IsolationOptions &options);
// The same in two steps, so that the host starts while the bench does other work: the host is
// started (throwing when it cannot be), then the controller waited for (throwing as above).
std::unique_ptr<ControllerProxy> spawnIsolatedController(const IsolationOptions &options);
// The same for a host already started for options (launchHost()).
std::unique_ptr<ControllerProxy> spawnIsolatedController(const IsolationOptions &options,
                                                         std::unique_ptr<LaunchedHost> launched);
std::unique_ptr<ControllerProxy> startIsolatedController(std::unique_ptr<ControllerProxy> spawned);
