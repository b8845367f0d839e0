// SPDX-License-Identifier: MIT
#include "ControllerSupervisor.h"

#include "ControllerFacility.h"
#include "ControllerFailure.h"
#include "TracingController.h"

#include <kaleidon/ControllerFactory.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QFileInfo>

namespace {

// Runs one controller at a time, in this process or through a proxy to a host process, and takes
// it through start, release and restart. Starting lets go of the old controller, creates the new
// one and wraps it in a TracingController; a ControllerError on the way leaves the state at
// NoController and goes on to the caller. A host may be launched or prepared beforehand, and the
// next isolated creation then takes it over. Lifecycle steps and breaches go to one shared trace,
// while state changes, breaches and waits are also emitted as signals.
qint64 microsecondsSince(const QElapsedTimer &timer)
{
    // Whole microseconds, rounded down: 1999 ns gives 1.
    return timer.nsecsElapsed() / 1000;
}

QJsonObject failureDetails(const kaleidon::ControllerError &error)
{
    return {{QStringLiteral("failure"), tracedFailureJson(TracedFailure::of(error))}};
}

// A key is present only when there is something to tell: a host that exited with 3 and got no
// signal gives pid, how and exit_status. The core file and the report are looked at only for a
// host ended by a signal.
QJsonObject hostEndDetails(const HostEnd &end)
{
    QJsonObject details{{QStringLiteral("pid"), end.pid}, {QStringLiteral("how"), end.how}};
    if (end.exitStatus)
        details.insert(QStringLiteral("exit_status"), *end.exitStatus);
    if (end.signal) {
        details.insert(QStringLiteral("signal"), *end.signal);
        details.insert(QStringLiteral("core_dumped"), end.coreDumped);
        if (!end.coreFile.isEmpty())
            details.insert(QStringLiteral("core"), end.coreFile);
        if (!end.crashDetails.isEmpty())
            details.insert(QStringLiteral("report"), end.crashDetails);
    }
    return details;
}

}  // namespace

ControllerSupervisor::ControllerSupervisor(ControllerFacility &facility, SupervisorOptions options, QObject *parent)
    : QObject(parent), facility_(facility), options_(std::move(options))
{
}

ControllerSupervisor::~ControllerSupervisor()
{
    // Both go while the other members are still alive: the hooks given to a host capture this
    // object and write to trace_.
    controller_.reset();
    prepared_.reset();
}

bool ControllerSupervisor::openTrace(QString *error)
{
    // No trace file asked for counts as success, and error is left untouched.
    if (options_.traceFile.isEmpty())
        return true;
    if (!trace_.writeTo(options_.traceFile, error))
        return false;
    trace_.setEveryEvent(options_.traceEveryEvent);
    TraceRecord header;
    header.kind = TraceKind::Header;
    header.header = traceHeader();
    trace_.add(std::move(header));
    return true;
}

TraceHeader ControllerSupervisor::traceHeader() const
{
    TraceHeader header;
    header.tool = QCoreApplication::applicationName();
    header.toolVersion = QCoreApplication::applicationVersion();
    header.sdkVersion = QStringLiteral(KALEIDON_CONTROLLER_SDK_VERSION);
    header.programId = options_.isolation.programId;
    // Settles the plugin choice if nothing has yet, so the header names the same file as the later
    // notices.
    header.pluginFile = pluginChoice().file;
    if (!header.pluginFile.isEmpty())
        header.pluginSha256 = fileSha256(header.pluginFile);
    header.isolated = options_.isolated;
    header.everyEvent = options_.traceEveryEvent;
    header.started = QDateTime::currentDateTimeUtc();
    return header;
}

// Chosen at the first call and kept, so later calls agree even if the plugin folders change
// meanwhile. A plugin file named in the options wins over the search; it is made absolute and
// carries nothing else in its choice.
const PluginChoice &ControllerSupervisor::pluginChoice() const
{
    if (!pluginChoice_) {
        const QString &named = options_.isolation.pluginFile;
        pluginChoice_ = named.isEmpty() ? facility_.pluginChoiceFor(options_.isolation.programId)
                                        : PluginChoice{QFileInfo(named).absoluteFilePath(), {}, {}};
    }
    return *pluginChoice_;
}

QStringList ControllerSupervisor::pluginNotices() const
{
    // The files' metadata are read only where there can be something to tell: at most a listing
    // of each folder on the way to the window.
    if (!pluginChoice_ && options_.isolation.pluginFile.isEmpty() && !facility_.mayHaveNotice())
        return {};
    // Beyond the shortcut above, this settles and keeps the choice. The passed-over notice is put
    // in front of those about plugins that could not be loaded.
    QStringList notices = ControllerFacility::unloadableNotices(pluginChoice());
    if (const QString passedOver = ControllerFacility::passedOverNotice(pluginChoice(), options_.isolation.programId);
        !passedOver.isEmpty())
        notices.prepend(passedOver);
    return notices;
}

void ControllerSupervisor::tracePluginNotices()
{
    // The flag is set before anything is looked at, so only the first start traces the notices and
    // a restart does not repeat them.
    if (std::exchange(pluginsTraced_, true) || pluginNotices().isEmpty())
        return;
    const PluginChoice &choice = pluginChoice();
    if (const QString notice = ControllerFacility::passedOverNotice(choice, options_.isolation.programId); !notice.isEmpty())
        traceLifecycle(QStringLiteral("plugins-passed-over"),
                       {{QStringLiteral("loaded"), choice.file},
                        {QStringLiteral("passed_over"), QJsonArray::fromStringList(choice.passedOver)},
                        {QStringLiteral("message"), notice}});
    // Texts and entries are paired by index, so unloadableNotices must give one text for each
    // unloadable plugin, in the same order. "loaded" is a JSON null when no plugin was chosen.
    const QStringList notices = ControllerFacility::unloadableNotices(choice);
    for (qsizetype i = 0; i < choice.unloadable.size(); ++i)
        traceLifecycle(QStringLiteral("plugin-not-loaded"),
                       {{QStringLiteral("file"), choice.unloadable[i].file},
                        {QStringLiteral("cause"), choice.unloadable[i].cause},
                        {QStringLiteral("loaded"), choice.file.isEmpty() ? QJsonValue() : QJsonValue(choice.file)},
                        {QStringLiteral("message"), notices[i]}});
}

void ControllerSupervisor::reportBreach(const QString &what, const QString &message, qint64 count)
{
    // Totals are kept by kind and are not cleared by a restart: counts of 2 and then 3 give a
    // second record with count 3 and total 5.
    const qint64 total = breaches_[what] += count;
    // Every occurrence is traced, with the run's total so far: the last line of a kind counts them all.
    traceRecord(TraceKind::Breach, what, {{QStringLiteral("message"), message}, {QStringLiteral("total"), total}}, count);
    emit breachSeen(what, message, total);
}

QString ControllerSupervisor::lastOperation() const
{
    return controller_ ? controller_->lastOperation() : QString();
}

void ControllerSupervisor::traceLifecycle(const QString &what, const QJsonObject &details)
{
    traceRecord(TraceKind::Lifecycle, what, details);
}

void ControllerSupervisor::traceRecord(TraceKind kind, const QString &what, const QJsonObject &details, qint64 count)
{
    TraceRecord record;
    record.kind = kind;
    record.at = trace_.now();
    // Time and thread are taken here, so they are those of the caller and not of whoever writes
    // the trace out.
    record.thread = traceThreadName();
    record.what = what;
    record.count = count;
    record.details = details;
    trace_.add(std::move(record));
}

// The pointer is only lent: it is null when there is no controller, and a release, start or
// restart ends what it points to.
kaleidon::Controller *ControllerSupervisor::controller() const
{
    return controller_.get();
}

void ControllerSupervisor::prepare()
{
    if (!options_.isolated || prepared_)
        return;
    try {
        // The exchange empties the option, so a host launched early is used at most once, even if
        // this attempt throws. The options are made without the hostStarted hook because
        // createIsolated traces the start of a prepared host itself.
        if (const std::shared_ptr<LaunchedHost> launched = std::exchange(options_.launchedHost, nullptr))
            prepared_ = spawnIsolatedController(isolationOptions(false), std::make_unique<LaunchedHost>(std::move(*launched)));
        else
            prepared_ = spawnIsolatedController(isolationOptions(false));
    } catch (...) {
        // start() tries again, and reports what went wrong as its own failure.
    }
}

std::shared_ptr<LaunchedHost> ControllerSupervisor::launchHostEarly(const ControllerFacility &facility,
                                                                   const SupervisorOptions &options, HostEntry entry)
{
    if (!options.isolated)
        return nullptr;
    try {
        return launchHost(hostOptions(facility, options), entry);
    } catch (...) {
        // Null stands for both "not isolated" and "failed": without a launched host,
        // createIsolated spawns one and lets that failure through.
        return nullptr;
    }
}

void ControllerSupervisor::settleHostPlaces(const ControllerFacility &facility, SupervisorOptions &options)
{
    // Writes the filled-in places back into options, so later calls of hostOptions find search
    // paths there and leave them alone.
    options.isolation = hostOptions(facility, options);
    if (options.isolation.hostExecutable.isEmpty())
        options.isolation.hostExecutable = defaultHostExecutable();
}

void ControllerSupervisor::start()
{
    // The old controller is gone before the new one is created, so the two never run side by side.
    release();
    tracePluginNotices();
    QElapsedTimer took;
    took.start();
    try {
        // The time covers all of create(), including any wait for a debugger. The wrapper gets a
        // callback so that breaches it notices are counted with the supervisor's own.
        controller_ = std::make_unique<TracingController>(
            create(), trace_, [this](const QString &what, const QString &message, qint64 count) {
                reportBreach(what, message, count);
            });
    } catch (const kaleidon::ControllerError &error) {
        traceLifecycle(QStringLiteral("create-failed"), failureDetails(error));
        setState(State::NoController);  // a host that ended during the creation said Stopped
        throw;
    }
    traceLifecycle(QStringLiteral("created"), {{QStringLiteral("duration_us"), microsecondsSince(took)}});
    setState(State::Running);
}

void ControllerSupervisor::release()
{
    destroyController();
    setState(State::NoController);
}

void ControllerSupervisor::destroyController()
{
    if (!controller_)
        return;
    // The proxy belongs to controller_, so the host is shut down first and its answers are kept in
    // end; the reports below need nothing from the proxy.
    if (proxy_) {
        // The host tells how long the destructor took, and then how it ended.
        const HostShutdown end = proxy_->shutdown();
        controller_.reset();
        if (end.eventsAfterDestruction > 0)
            reportBreach(QStringLiteral("event-after-destruction"),
                         QStringLiteral("%1 event(s) arrived after the controller was destroyed: a thread of it "
                                        "outlived its destructor").arg(end.eventsAfterDestruction),
                         end.eventsAfterDestruction);
        // The message quotes only the first report, while the count covers them all.
        if (!end.sanitizerReports.isEmpty())
            reportBreach(QStringLiteral("sanitizer-report"),
                         QStringLiteral("%1 reported after the last call, as the controller was let go:\n%2")
                             .arg(sanitizerTitle(options_.isolation.sanitizer),
                                  reportHeadline(end.sanitizerReports.first())),
                         end.sanitizerReports.size());
        // A host that had ended before (a crash told as it happened) destroyed nothing.
        if (!end.exitedCleanly && !end.hadEnded)
            reportBreach(QStringLiteral("unclean-exit"),
                         QStringLiteral("The controller's host %1 after the controller was destroyed (a thread left "
                                        "running at destruction?)").arg(end.how));
        // The isolated path stops here because its "destroyed" record comes from the
        // controllerDestroyed hook, with the time the host measured.
        return;
    }
    QElapsedTimer took;
    took.start();
    controller_.reset();
    traceLifecycle(QStringLiteral("destroyed"), {{QStringLiteral("duration_us"), microsecondsSince(took)}});
}

void ControllerSupervisor::restart()
{
    traceLifecycle(QStringLiteral("restart"));
    // Done again inside start(), where it finds no controller and an unchanged state, so nothing
    // is traced or emitted twice. If start() throws, the old controller is already gone.
    release();
    start();
}

QString ControllerSupervisor::crashDetails() const
{
    return proxy_ ? proxy_->crashDetails() : QString();
}

void ControllerSupervisor::endController(const QString &how, bool hung)
{
    // A controller in this process has no host to end, so without a proxy this does nothing.
    if (proxy_ && hung)
        proxy_->endHungHost(how);
    else if (proxy_)
        proxy_->endHost(how);
}

void ControllerSupervisor::proceedWithoutDebugger()
{
    if (proxy_)
        proxy_->proceed();
}

std::unique_ptr<kaleidon::Controller> ControllerSupervisor::create()
{
    if (options_.isolated)
        return createIsolated();
    try {
        const IsolationOptions &which = options_.isolation;
        return which.pluginFile.isEmpty() ? facility_.create(which.programId)
                                          : facility_.createFromFile(which.pluginFile, which.programId);
    } catch (...) {
        // start() handles ControllerError alone, so whatever else a factory throws is converted
        // here. The isolated path has returned before the try and is not renamed.
        ControllerFailure::rethrowAsControllerError(QStringLiteral("The controller's factory"));
    }
}

IsolationOptions ControllerSupervisor::isolationOptions(bool traceStart)
{
    IsolationOptions isolation = hostOptions(facility_, options_);
    if (traceStart) {
        // The hooks capture this, so the supervisor must outlive the host that holds them.
        isolation.hostStarted = [this](qint64 pid) {
            traceLifecycle(QStringLiteral("host-started"), {{QStringLiteral("pid"), pid}});
        };
    }
    isolation.hostEnded = [this](const HostEnd &end) { traceLifecycle(QStringLiteral("host-ended"), hostEndDetails(end)); };
    isolation.controllerDestroyed = [this](std::chrono::microseconds took) {
        traceLifecycle(QStringLiteral("destroyed"), {{QStringLiteral("duration_us"), qint64(took.count())}});
    };
    return isolation;
}

IsolationOptions ControllerSupervisor::hostOptions(const ControllerFacility &facility, const SupervisorOptions &options)
{
    IsolationOptions isolation = options.isolation;
    // The host finds the controller where this bench would.
    if (isolation.searchPaths.isEmpty())
        isolation.searchPaths = facility.searchPaths();
    return isolation;
}

std::unique_ptr<kaleidon::Controller> ControllerSupervisor::createIsolated()
{
    std::unique_ptr<ControllerProxy> proxy;
    // A host launched early but not yet prepared is taken up now. prepare() swallows its failure
    // and leaves prepared_ empty, in which case a new host is spawned below.
    if (!prepared_ && options_.launchedHost)
        prepare();
    if (prepared_) {
        // Started before the trace was open: its start is told now.
        traceLifecycle(QStringLiteral("host-started"), {{QStringLiteral("pid"), prepared_->hostPid()}});
        // Leaves prepared_ empty, so the next start spawns a host of its own.
        proxy = std::move(prepared_);
    } else {
        proxy = spawnIsolatedController(isolationOptions(true));
    }
    // Connected before the controller is waited for: a slow creation is a wait like any call's,
    // told and endable.
    proxy_ = proxy.get();
    // The state becomes Stopped either way; stoppedBetweenCalls is emitted only when no call was
    // under way to bring the failure to its caller.
    connect(proxy.get(), &ControllerProxy::hostStopped, this,
            [this](qint32 code, const QString &description, bool duringCall) {
                setState(State::Stopped);
                if (!duringCall)
                    emit stoppedBetweenCalls(code, description);
            });
    connect(proxy.get(), &ControllerProxy::callWaiting, this, &ControllerSupervisor::callWaiting);
    connect(proxy.get(), &ControllerProxy::callSettled, this, &ControllerSupervisor::callSettled);
    const bool waits = options_.isolation.waitForDebugger;
    if (waits)
        emit waitingForDebugger(proxy->hostPid());
    try {
        // debuggerWaitOver follows on success and on failure alike, so each waitingForDebugger is
        // matched by an end.
        proxy = startIsolatedController(std::move(proxy));
    } catch (...) {
        if (waits)
            emit debuggerWaitOver();
        throw;
    }
    if (waits)
        emit debuggerWaitOver();
    // Zero means that no window has been set yet; setParentWindow passes a later one on directly.
    if (parentWindow_ != 0)
        proxy->setParentWindow(parentWindow_);
    // A host started before the window knew its frame learns it now (not before the controller
    // is created: a host waiting for a debugger would take any word for "go on").
    proxy->setFrameInterval(options_.isolation.frameInterval);
    return proxy;
}

void ControllerSupervisor::setParentWindow(quint64 windowId)
{
    if (windowId == parentWindow_)
        return;
    // Remembered even without a proxy, so that the next isolated controller gets it in
    // createIsolated.
    parentWindow_ = windowId;
    if (proxy_)
        proxy_->setParentWindow(windowId);
}

void ControllerSupervisor::setState(State state)
{
    if (state_ == state)
        return;
    // Stored before the signal, so a slot that asks for the state sees the new one. Setting the
    // same state again emits nothing.
    state_ = state;
    emit stateChanged(state);
}
