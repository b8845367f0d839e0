// SPDX-License-Identifier: MIT
#include "IsolatedController.h"

#include "ChannelSocket.h"
#include "ControllerFailure.h"
#include "CrashReport.h"
#include "HostLaunch.h"

#include <QDir>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Most calls return within this long: waiting for them blocks, which is the fastest way. A longer
// wait goes on in an event loop, so that the window keeps painting.
constexpr std::chrono::milliseconds blockingWait = 10ms;
// How often a long wait looks at the clock and reports itself.
constexpr std::chrono::milliseconds waitTick = 250ms;

// A simple call's reply usually comes within this long: watching the channel without sleeping
// meanwhile saves the wake-up that a blocking wait costs.
constexpr std::chrono::microseconds spinWait{100};

// How often a blocking wait for the host (its destruction, its end) looks for its crash notice.
constexpr std::chrono::milliseconds crashNoticeTick = 50ms;

qint64 millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

ControllerProxy::ControllerProxy(const IsolationOptions &options, std::unique_ptr<LaunchedHost> host)
    : options_(options), host_(std::move(host)), channel_(new ChannelSocket(this)),
      frameInterval_(host_->frameInterval), callState_(std::move(host_->callState))
{
}

ControllerProxy::~ControllerProxy()
{
    shutdown();
    // Before the host's descriptors they watch are closed.
    delete hostExit_;
    delete crashNotice_;
}

void ControllerProxy::takeHost()
{
    confirmStart(*host_);
    hostPid_ = host_->process.pid();
    executable_ = host_->executable;
    image_ = host_->image;
    launchedAt_ = host_->launchedAt;
    folders_.started = host_->startFolder;
    watchFolder_ = coreGoesToWorkingFolder(options_.backtrace);
    if (!host_->sanitizerLog.isEmpty())
        sanitizerLog_ = SanitizerLog(options_.sanitizer, host_->sanitizerLog);
    if (options_.hostStarted)
        options_.hostStarted(hostPid_);
    channel_->adopt(std::exchange(host_->channel, -1));
    connect(channel_, &ChannelSocket::readyRead, this, &ControllerProxy::readChannel);
    connect(channel_, &ChannelSocket::closed, this, &ControllerProxy::noticeStopped);
    if (host_->process.descriptor() >= 0) {
        hostExit_ = new QSocketNotifier(host_->process.descriptor(), QSocketNotifier::Read, this);
        connect(hostExit_, &QSocketNotifier::activated, this, [this] {
            // Readable for good once the host has ended: heard once.
            hostExit_->setEnabled(false);
            noticeStopped();
        });
    }
    if (host_->crashReport >= 0) {
        crashNotice_ = new QSocketNotifier(host_->crashReport, QSocketNotifier::Read, this);
        connect(crashNotice_, &QSocketNotifier::activated, this, &ControllerProxy::takeCrashNotice);
    }
    if (options_.waitForDebugger && options_.waitingForDebugger)
        options_.waitingForDebugger(*this);
}

void ControllerProxy::awaitController()
{
    // Like a call: a host that ends meanwhile is told of by this wait's failure alone.
    callInProgress_ = true;
    try {
        // A host waiting for a debugger is not hung, nor is a creation stepped through in one.
        const auto settled = qScopeGuard([this] { callInProgress_ = false; });
        waitFor([this] { return ready_.has_value(); }, QStringLiteral("the controller's creation"),
                options_.waitForDebugger);
    } catch (const ControllerFailure::Error &failure) {
        // Nobody can ask this proxy for the host's id, core and backtrace once its creation has
        // failed: they go with the failure.
        if (crashDetails_.isEmpty())
            throw;
        throw ControllerFailure::Error(ControllerFailure::Code(failure.code()), failure.description(), crashDetails_);
    }
    noteWorkingFolder();
    untoldReports_ = takeSanitizerReports();
    untoldWhen_ = QStringLiteral("while the controller was created");
    if (!ready_->created) {
        const kaleidon::ControllerError failure(ready_->code, ready_->description);
        shutdown();
        throw failure;
    }
}

void ControllerProxy::recreateController()
{
    if (stopped_ || !hostRunning())
        throw ControllerFailure::Error(ControllerFailure::NoController,
                                       QStringLiteral("No controller is running: %1").arg(stoppedBecause_));
    ready_.reset();
    callInProgress_ = true;
    send(wire::encode(wire::Recreate{}));
    try {
        waitFor([this] { return ready_.has_value(); }, QStringLiteral("the controller's second creation"), false);
    } catch (...) {
        callInProgress_ = false;
        throw;
    }
    callInProgress_ = false;
    if (!ready_->created)
        throw kaleidon::ControllerError(ready_->code, ready_->description);
}

HostShutdown ControllerProxy::shutdown()
{
    if (shutdown_)
        return *shutdown_;
    HostShutdown result;
    result.hadEnded = !hostRunning();
    if (!result.hadEnded) {
        letGo_ = true;
        send(wire::encode(wire::Destroy{}));
        // Blocking waits only: the bench is letting the controller go and runs nothing meanwhile.
        QElapsedTimer waited;
        waited.start();
        while (!destroyed_ && channel_->isOpen() && waited.elapsed() < shutdownGrace.count()) {
            // A host that crashes as its controller goes (a thread left running) may wait for its backtrace.
            const auto left = shutdownGrace - std::chrono::milliseconds(waited.elapsed());
            channel_->waitForReadable(crashNotice_ ? std::min(left, crashNoticeTick) : left);
            readChannel();
            takeCrashNotice();
        }
        // What the host sent after its Destroyed mark, up to its end, is read as it is reaped:
        // events raised once the controller was gone.
        reap(std::max(0ms, shutdownGrace - std::chrono::milliseconds(waited.elapsed())));
    } else {
        reap(shutdownGrace);
    }
    result.how = howItEnded();
    const std::optional<ChildExit> &exit = host_->process.exit();
    result.exitedCleanly = endedHow_.isEmpty() && exit && !exit->signalled && exit->code == 0 && destroyed_.has_value();
    if (destroyed_)
        result.destroyTook = std::chrono::microseconds(destroyed_->destroyMicroseconds);
    result.eventsAfterDestruction = eventsAfterDestroy_;
    if (destroyed_)
        result.leftRunning = destroyed_->leftRunning;
    result.sanitizerReports = untoldReports_ + takeSanitizerReports(true);
    untoldReports_.clear();
    shutdown_ = result;
    stopped_ = true;
    return result;
}

bool ControllerProxy::hostRunning() const
{
    return host_->process.running() && channel_->isOpen();
}

void ControllerProxy::endHost(const QString &how)
{
    if (!host_->process.running())
        return;
    endedHow_ = how;
    host_->process.kill();
}

void ControllerProxy::setParentWindow(quint64 windowId)
{
    if (hostRunning())
        send(wire::encode(wire::ParentWindow{windowId}));
}

void ControllerProxy::endHungHost(const QString &how)
{
    if (!host_->process.running())
        return;
    // Where it waits, taken before it is gone: gdb attaches to it for a moment.
    hangBacktrace_ = options_.backtrace ? backtraceOfProcess(hostPid_)
                                        : QStringLiteral("Run with --backtrace for the backtrace of every thread as it "
                                                         "waited.");
    endHost(how);
}

void ControllerProxy::proceed()
{
    if (hostRunning())
        send(wire::encode(wire::Proceed{}));
}

void ControllerProxy::setFrameInterval(std::chrono::milliseconds interval)
{
    if (interval == frameInterval_ || interval.count() <= 0 || !hostRunning())
        return;
    frameInterval_ = interval;
    send(wire::encode(wire::FrameInterval{quint32(interval.count())}));
}

bool ControllerProxy::deliverBatchesTo(ControllerEventSink sink)
{
    batchSink_ = std::move(sink);
    return true;
}

QVariant ControllerProxy::forward(Operation operation, const QVariantList &arguments)
{
    const QString name = operationName(operation);
    if (stopped_)
        throw ControllerFailure::Error(ControllerFailure::NoController,
                                        QStringLiteral("No controller is running: %1").arg(stoppedBecause_));
    // Ended since the last call, and nobody heard of it yet: this call is the one that learns it,
    // and says when it ended as a crash between calls is told.
    if (!hostRunning() || channelClosed()) {
        readChannel();
        failStopped(betweenCalls(name));
    }
    if (const QStringList reports = takeSanitizerReports(); !reports.isEmpty() && untoldReports_.isEmpty()) {
        untoldReports_ = reports;
        untoldWhen_ = betweenCalls(name);
    }
    const quint32 sequence = nextSequence_++;
    reply_.reset();
    callInProgress_ = true;
    send(wire::encode(wire::Call{sequence, operation, arguments}));
    try {
        waitFor([this, sequence] { return reply_ && reply_->sequence == sequence; }, name, waitsForUser(operation),
                sequence);
    } catch (...) {
        callInProgress_ = false;
        throw;
    }
    callInProgress_ = false;
    returnedOperation_ = name;
    noteWorkingFolder();
    wire::Reply reply = std::move(*reply_);
    reply_.reset();
    failOnSanitizerReport(name);
    if (reply.failed && reply.benchFailure)
        throw ControllerFailure::Error(ControllerFailure::Code(reply.code), reply.description);
    if (reply.failed)
        throw kaleidon::ControllerError(reply.code, reply.description);
    return reply.result;
}

void ControllerProxy::send(const QByteArray &frame)
{
    channel_->write(frame);
}

void ControllerProxy::readChannel()
{
    const QByteArray bytes = channel_->readAll();
    bytesReceived_ += quint64(bytes.size());
    if (breached_)
        return;  // nothing more it says is believed
    reader_.append(bytes);
    while (std::optional<wire::Frame> frame = reader_.next()) {
        if (!take(*frame))
            break;
    }
    if (reader_.failed() || breached_) {
        breached_ = true;
        endHost(QStringLiteral("ended after it sent what this bench cannot read"));
    }
}

bool ControllerProxy::take(const wire::Frame &frame)
{
    switch (frame.kind) {
    case wire::Kind::Events:
        return takeEvents(wire::decodeEvents(frame.payload));
    case wire::Kind::Reply:
        if (!keep(reply_, wire::decodeReply(frame.payload)))
            return false;
        hostEventsSent_ = reply_->eventsSent;
        return true;
    case wire::Kind::Ready:
        return keep(ready_, wire::decodeReady(frame.payload));
    case wire::Kind::Destroyed:
        if (!keep(destroyed_, wire::decodeDestroyed(frame.payload)))
            return false;
        if (options_.controllerDestroyed)
            options_.controllerDestroyed(std::chrono::microseconds(destroyed_->destroyMicroseconds));
        return true;
    default:  // the bench's own kinds: no host sends them
        breached_ = true;
        return false;
    }
}

template <typename Message>
bool ControllerProxy::keep(std::optional<Message> &kept, std::optional<Message> decoded)
{
    if (!decoded) {
        breached_ = true;
        return false;
    }
    kept = std::move(decoded);
    return true;
}

bool ControllerProxy::takeEvents(const std::optional<wire::Events> &batch)
{
    if (!batch) {
        breached_ = true;
        return false;
    }
    // Let go: the events the controller raised until its destructor returned are no one's any
    // more; those after the host's Destroyed mark came from a controller that was gone.
    if (letGo_) {
        if (destroyed_)
            eventsAfterDestroy_ += int(batch->events.size());
        return true;
    }
    if (batchSink_ && !batch->events.empty()) {
        batch_.clear();
        for (const wire::Event &event : batch->events)
            batch_.push_back({ControllerEvent::Type(event.type), event.first, event.second});
        deliveringNumber_ = batch->events.back().number;
        batchSink_(batch_);
        return true;
    }
    for (const wire::Event &event : batch->events) {
        deliveringNumber_ = event.number;
        if (event.type == wire::Event::Solenoid)
            emit OnSolenoid(event.first, event.second);
        else
            emit OnStateChange(event.first);
    }
    return true;
}

void ControllerProxy::waitFor(const std::function<bool()> &arrived, const QString &what, bool userMayTakeTime,
                              quint32 sequence)
{
    // A debugger may hold any call for as long as its user likes.
    const std::chrono::milliseconds timeout = !options_.waitForDebugger ? options_.callTimeout : 0ms;
    // The hang notice and the timeout count the call's own time: once the host has returned from
    // the call, what is left is reading what it sent ahead of the reply, and their clock starts
    // again at each piece of it, so that only a host that then sends nothing looks hung.
    const Clock::time_point began = Clock::now();
    Clock::time_point counted = began;
    bool reported = false;
    // However the wait ends, by the reply or by a failure, the call it reported is over.
    const auto settled = qScopeGuard([this, &reported] {
        if (reported)
            emit callSettled();
    });
    quint64 received = bytesReceived_;  // read here, or by readChannel() as the channel's slot
    for (;;) {
        readChannel();
        takeCrashNotice();
        if (arrived())
            break;
        if (std::exchange(received, bytesReceived_) != bytesReceived_ && returnedInHost(sequence))
            counted = Clock::now();
        if (!hostRunning() && channel_->bytesAvailable() == 0) {
            settleCallState(sequence);
            failStopped(whenItEnded(what, sequence));
        }
        const auto waited = std::chrono::milliseconds(millisecondsSince(counted));
        if (timeout > 0ms && waited >= timeout) {
            endHungHost(QStringLiteral("ended because %1 did not return within %2 ms").arg(what).arg(timeout.count()));
            reap(shutdownGrace);
            stoppedBecause_ = QStringLiteral("%1 did not return within %2 ms, so the controller was ended.")
                                  .arg(what).arg(timeout.count());
            stopped_ = true;
            emit hostStopped(ControllerFailure::HostHung, stoppedBecause_, true);
            throw ControllerFailure::Error(ControllerFailure::HostHung, stoppedBecause_);
        }
        if (const auto waitedInAll = std::chrono::milliseconds(millisecondsSince(began)); waitedInAll < blockingWait) {
            if (!spinUntilReadable())
                channel_->waitForReadable(blockingWait - waitedInAll + 1ms);
            continue;
        }
        if (!userMayTakeTime && waited >= hangNotice) {
            reported = true;
            emit callWaiting(what, waited.count());
        }
        std::chrono::milliseconds tick = waitTick;
        if (timeout > 0ms)
            tick = std::min(tick, timeout - waited);
        waitForChannel(tick);
    }
}

bool ControllerProxy::channelClosed() const
{
    pollfd channel{channel_->descriptor(), POLLRDHUP, 0};
    return ::poll(&channel, 1, 0) > 0 && (channel.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool ControllerProxy::spinUntilReadable() const
{
    pollfd channel{channel_->descriptor(), POLLIN, 0};
    const Clock::time_point until = Clock::now() + spinWait;
    do {
        if (::poll(&channel, 1, 0) > 0)
            return true;
    } while (Clock::now() < until);
    return false;
}

void ControllerProxy::waitForChannel(std::chrono::milliseconds longest)
{
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(channel_, &ChannelSocket::readyRead, &loop, &QEventLoop::quit);
    connect(channel_, &ChannelSocket::closed, &loop, &QEventLoop::quit);
    if (hostExit_)
        connect(hostExit_, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    tick.start(longest);
    // Once the program has been told to exit no event loop runs any more: exec() returns at once,
    // and the wait blocks on the channel instead of turning round without end.
    if (loop.exec() == -1)
        channel_->waitForReadable(longest);
}

QString ControllerProxy::betweenCalls(const QString &next) const
{
    return returnedOperation_.isEmpty() ? QStringLiteral("before ") + next
                                        : QStringLiteral("after %1 returned").arg(returnedOperation_);
}

bool ControllerProxy::returnedInHost(quint32 sequence) const
{
    return sequence != 0 && callState_.shared() && callState_.begun() == sequence && callState_.running() == 0;
}

void ControllerProxy::settleCallState(quint32 sequence)
{
    // A host that closed its channel in the middle of a call runs on for a moment: whether the
    // call returned is told by its notes once the call is over or the host has ended, not by how
    // soon this bench saw the channel close.
    const Clock::time_point until = Clock::now() + closedChannelGrace;
    while (sequence != 0 && callState_.shared() && callState_.running() == sequence && host_->process.running()
           && Clock::now() < until)
        host_->process.waitForExit(1ms);
}

QString ControllerProxy::whenItEnded(const QString &what, quint32 sequence) const
{
    // The host notes each call it begins and ends: a call it never began was sent to a host that
    // had ended, or was ending, between calls; one it ended had returned, its reply lost.
    // A host the bench ended itself (a hang, a breach, a close) was ended during the call.
    if (sequence == 0 || !endedHow_.isEmpty() || !callState_.shared() || callState_.running() == sequence)
        return QStringLiteral("during ") + what;
    if (callState_.begun() == sequence)
        return QStringLiteral("after %1 returned").arg(what);
    return betweenCalls(what);
}

void ControllerProxy::failStopped(const QString &when)
{
    // Set first: reaping the host tells of its end through the signal that noticeStopped() hears,
    // and this call tells of it itself.
    stopped_ = true;
    reap(shutdownGrace);
    stoppedBecause_ = QStringLiteral("The controller stopped %1: %2").arg(when, howItEnded()) + sanitizerEpitaph();
    emit hostStopped(ControllerFailure::HostCrashed, stoppedBecause_, true);
    throw ControllerFailure::Error(ControllerFailure::HostCrashed, stoppedBecause_);
}

void ControllerProxy::noticeStopped()
{
    // A call in progress learns of it itself, and says so in its failure.
    if (stopped_ || callInProgress_ || letGo_ || hostRunning())
        return;
    // Set first: reaping the host tells of its end again, through the signal that brings us here.
    stopped_ = true;
    reap(shutdownGrace);
    stoppedBecause_ = returnedOperation_.isEmpty()
                          ? QStringLiteral("The controller stopped: %1").arg(howItEnded())
                          : QStringLiteral("The controller stopped after %1 returned: %2").arg(returnedOperation_, howItEnded());
    stoppedBecause_ += sanitizerEpitaph();
    emit hostStopped(ControllerFailure::HostCrashed, stoppedBecause_, false);
}

void ControllerProxy::reap(std::chrono::milliseconds grace)
{
    ChildProcess &process = host_->process;
    // The host's end of the channel closes as the host ends, moments before the host is gone; a
    // host still running well after that closed its channel or exec'd another program, and can
    // never answer again.
    const bool channelGone =
        process.running() && (!channel_->isOpen() || channelClosed());
    if (channelGone)
        grace = std::min(grace, closedChannelGrace);
    if (process.running() && !awaitHostExit(std::max(grace, 1ms))) {
        if (endedHow_.isEmpty())
            endedHow_ = channelGone ? QStringLiteral("ended after it closed its channel to the bench")
                                    : QStringLiteral("killed after %1 s").arg(shutdownGrace.count() / 1000);
        process.kill();
        process.waitForExit(-1ms);
    }
    // The host leads a process group: what the controller started in it ends with the host, also
    // when the host could not end it itself (a crash, a kill). A contained host's namespace has
    // ended with it already, with everything in it. Once only, right after the host's end: later,
    // its number may be another program's.
    if (hostPid_ > 0 && !process.contained() && !process.running() && !std::exchange(groupEnded_, true))
        ::kill(-pid_t(hostPid_), SIGKILL);
    if (!process.running())
        closeChannel();
    tellEnded();
}

bool ControllerProxy::awaitHostExit(std::chrono::milliseconds grace)
{
    ChildProcess &process = host_->process;
    if (!crashNotice_)
        return process.waitForExit(grace);
    const Clock::time_point until = Clock::now() + grace;
    for (;;) {
        const auto left = std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        if (process.waitForExit(std::min(left, crashNoticeTick)))
            return true;
        if (takeCrashNotice())
            return !process.running();
        if (left <= crashNoticeTick)
            return false;
    }
}

bool ControllerProxy::takeCrashNotice()
{
    if (!crashNotice_ || !crashNotice_->isEnabled())
        return false;
    const int report = host_->crashReport;
    pollfd notice{report, POLLIN, 0};
    if (::poll(&notice, 1, 0) <= 0)
        return false;
    // Heard once: a host that has told of its signal, or has ended (nothing to read), says no more.
    crashNotice_->setEnabled(false);
    unsigned char signal = 0;
    if (::read(report, &signal, 1) != 1)
        return false;
    // It waits in its handler: its working folder, where a relative core_pattern puts its core, is
    // the one it crashed in.
    if (const QString folder = workingFolderOf(hostPid_); !folder.isEmpty()) {
        folders_.lastSeen = folder;
        folders_.atCrash = true;
    }
    liveBacktrace_ = backtraceOfCrash(hostPid_);
    const char goOn = 1;
    ::send(report, &goOn, 1, MSG_NOSIGNAL);
    host_->process.waitForExit(shutdownGrace);
    return true;
}

void ControllerProxy::closeChannel()
{
    if (channel_->descriptor() < 0)
        return;
    // Its own end is closed by now, and all it wrote is in the socket: that is read, then the
    // channel closes, so that nothing a process it left running writes there is listened to. The
    // proxy tells of the host's end itself: the channel's signals say nothing meanwhile.
    const QSignalBlocker quiet(channel_);
    readChannel();
    channel_->close();
}

void ControllerProxy::tellEnded()
{
    if (endTold_ || hostPid_ == 0 || host_->process.running())
        return;
    endTold_ = true;
    HostEnd end;
    end.pid = hostPid_;
    end.how = howItEnded();
    const ChildExit &exit = *host_->process.exit();
    if (!exit.signalled)
        end.exitStatus = exit.code;
    else
        end.signal = exit.code;
    // A crash of its own, not the bench ending it: where its core went, and its backtrace.
    if (end.signal && endedHow_.isEmpty()) {
        const CoreDump core = findCore({hostPid_, host_->process.ownPid()}, *end.signal, exit.coreDumped, executable_,
                                       folders_, launchedAt_, options_.backtrace);
        end.coreDumped = core.dumped || exit.coreDumped;
        end.coreFile = core.file;
        crashDetails_ = ::crashDetails(hostPid_, core, image_, options_.backtrace, liveBacktrace_);
        end.crashDetails = crashDetails_;
    } else if (hangBacktrace_) {
        crashDetails_ = QStringLiteral("The controller host was process %1; the bench ended it where it waited, so it "
                                       "dumped no core\n%2").arg(hostPid_).arg(*hangBacktrace_);
        end.crashDetails = crashDetails_;
    } else if (end.exitStatus && *end.exitStatus != 0 && endedHow_.isEmpty()) {
        crashDetails_ = QStringLiteral("The controller host was process %1; it exited by itself, so it dumped no core")
                            .arg(hostPid_);
    }
    if (options_.hostEnded)
        options_.hostEnded(end);
}

void ControllerProxy::noteWorkingFolder()
{
    // One look at /proc after each call, and only where a core may land in the host's folder.
    if (!watchFolder_)
        return;
    if (const QString folder = workingFolderOf(hostPid_); !folder.isEmpty())
        folders_.lastSeen = folder;
}

QStringList ControllerProxy::takeSanitizerReports(bool everything)
{
    const QStringList reports = sanitizerLog_.takeReports(everything);
    if (reports.isEmpty())
        return reports;
    // Where the report would have gone without the log file: the host's standard error.
    const QByteArray text = reports.join(QString()).toLocal8Bit();
    QFile errors(options_.errorFile);
    if (!options_.errorFile.isEmpty() && errors.open(QIODevice::Append))
        errors.write(text);
    else
        std::fputs(text.constData(), stderr);
    return reports;
}

void ControllerProxy::failOnSanitizerReport(const QString &what)
{
    QStringList reports = std::exchange(untoldReports_, {});
    const QString when = reports.isEmpty() ? QStringLiteral("during ") + what : untoldWhen_;
    reports << takeSanitizerReports();
    if (reports.isEmpty())
        return;
    const QString title = sanitizerTitle(options_.sanitizer);
    const QString count = reports.size() == 1 ? QString()
                                              : QStringLiteral(" %1 times; the first").arg(reports.size());
    throw ControllerFailure::Error(ControllerFailure::SanitizerReport,
                                   QStringLiteral("%1 reported %2%3:\n%4").arg(title, when, count,
                                                                                reportHeadline(reports.first())));
}

QString ControllerProxy::sanitizerEpitaph()
{
    const QStringList reports = std::exchange(untoldReports_, {}) + takeSanitizerReports(true);
    if (reports.isEmpty())
        return {};
    return QStringLiteral("\n%1 reported:\n%2").arg(sanitizerTitle(options_.sanitizer), reportHeadline(reports.first()));
}

QString ControllerProxy::howItEnded() const
{
    if (host_->process.running())
        return QStringLiteral("still running");
    return endedHow_.isEmpty() ? describeExit(*host_->process.exit()) : endedHow_;
}

std::unique_ptr<ControllerProxy> spawnIsolatedController(const IsolationOptions &options)
{
    return spawnIsolatedController(options, launchHost(options));
}

std::unique_ptr<ControllerProxy> spawnIsolatedController(const IsolationOptions &options,
                                                         std::unique_ptr<LaunchedHost> launched)
{
    std::unique_ptr<ControllerProxy> proxy(new ControllerProxy(options, std::move(launched)));
    proxy->takeHost();
    return proxy;
}

std::unique_ptr<ControllerProxy> startIsolatedController(std::unique_ptr<ControllerProxy> spawned)
{
    spawned->awaitController();
    return spawned;
}

std::unique_ptr<ControllerProxy> startIsolatedController(const IsolationOptions &options)
{
    return startIsolatedController(spawnIsolatedController(options));
}
