// SPDX-License-Identifier: MIT
#include "ControllerServer.h"

#include "ChannelSocket.h"
#include "ChildProcesses.h"

#include "ControllerFacility.h"
#include "ControllerFailure.h"
#include "GameListShape.h"
#include "TextBounds.h"
#include "WireValue.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What the bench sees of a failure: its code and description, whatever was thrown.
wire::Reply failureReply(quint32 sequence, const QString &operation)
{
    try {
        ControllerFailure::rethrowAsControllerError(operation);
    } catch (const kaleidon::ControllerError &error) {
        const bool benchFailure = dynamic_cast<const ControllerFailure::Error *>(&error) != nullptr;
        return {sequence, true, {}, error.code(), error.description(), benchFailure};
    }
}

// What the controller returned, in the form the channel carries; throws when it has none.
QVariant carried(const QVariant &result, Operation operation)
{
    std::optional<QVariant> form = wire::carriedForm(result);
    if (!form)
        throw ControllerFailure::Error(
            ControllerFailure::UncarriedValue,
            QStringLiteral("%1 returned a value that cannot be passed to the bench: a type with no text, or lists "
                           "and maps nested more than %2 deep.")
                .arg(operationName(operation))
                .arg(wire::deepestNesting));
    return std::move(*form);
}

}  // namespace

ControllerServer::ControllerServer(int channelFd, OutgoingChannel::Pacing pacing, CallState callState, QObject *parent)
    : QObject(parent), channel_(channelFd), channelReadable_(channelFd, QSocketNotifier::Read),
      outgoing_(channelFd, pacing), callState_(std::move(callState))
{
    connect(&channelReadable_, &QSocketNotifier::activated, this, &ControllerServer::readChannel);
}

ControllerServer::~ControllerServer() = default;

bool ControllerServer::start(ControllerFacility &facility, const QString &programId, const QString &pluginFile)
{
    if (::fcntl(channel_, F_GETFD) < 0)
        return false;
    facility_ = &facility;
    programId_ = programId;
    pluginFile_ = pluginFile;
    createController();
    return true;
}

void ControllerServer::createController()
{
    wire::Ready ready;
    try {
        controller_ = pluginFile_.isEmpty() ? facility_->create(programId_)
                                            : facility_->createFromFile(pluginFile_, programId_);
        ready.created = true;
    } catch (...) {
        const wire::Reply failure = failureReply(0, QStringLiteral("The controller's factory"));
        ready.code = failure.code;
        ready.description = failure.description;
    }
    if (controller_) {
        connect(controller_.get(), &kaleidon::Controller::OnSolenoid, this,
                [this](qint32 number, qint32 active) { outgoing_.addEvent({wire::Event::Solenoid, number, active}); },
                Qt::DirectConnection);
        connect(controller_.get(), &kaleidon::Controller::OnStateChange, this,
                [this](qint32 state) { outgoing_.addEvent({wire::Event::StateChange, state, 0}); },
                Qt::DirectConnection);
    }
    send(wire::encode(ready));
}

void ControllerServer::recreateController()
{
    controller_.reset();
    createController();
}

void ControllerServer::readChannel()
{
    // A controller that runs an event loop inside a call brings the host back here: the bench sends
    // nothing before its call returns, but whatever came stays queued until then.
    if (serving_) {
        channelReadable_.setEnabled(false);  // until the call returns
        return;
    }
    const bool open = receive();
    while (std::optional<wire::Frame> frame = reader_.next())
        handle(*frame);
    if (reader_.failed())
        ::_exit(3);  // not our bench: nothing sensible to answer
    if (!open) {
        // The bench is gone (ended, crashed or killed): nobody is left to serve.
        if (benchEndsHost_)
            ::_exit(2);
        channelReadable_.setEnabled(false);
    }
}

void ControllerServer::handle(const wire::Frame &frame)
{
    switch (frame.kind) {
    case wire::Kind::Call:
        if (const std::optional<wire::Call> call = wire::decodeCall(frame.payload))
            serve(*call);
        else
            ::_exit(3);
        break;
    case wire::Kind::ParentWindow:
        if (const auto parent = wire::decodeParentWindow(frame.payload))
            adoptParentWindow(parent->windowId);
        break;
    case wire::Kind::Destroy:
        destroyController();
        break;
    case wire::Kind::Recreate:
        recreateController();
        break;
    case wire::Kind::Proceed:  // heard by the wait for a debugger, which let the plugin load
        break;
    case wire::Kind::FrameInterval:
        if (const auto interval = wire::decodeFrameInterval(frame.payload); interval && interval->milliseconds > 0)
            outgoing_.setFrameInterval(std::chrono::milliseconds(interval->milliseconds));
        break;
    default:
        break;
    }
}

void ControllerServer::serve(const wire::Call &call)
{
    wire::Reply reply{call.sequence, false, {}, 0, {}};
    serving_ = true;
    callState_.begin(call.sequence);
    if (!controller_) {
        reply = {call.sequence, true, {}, ControllerFailure::NoController, QStringLiteral("No controller was created."),
                 true};
    } else {
        try {
            reply.result = invokeOperation(*controller_, call.operation, call.arguments);
            // Measured before anything copies it: a text past its bound never crosses.
            textBounds::checkResult(call.operation, reply.result);
            // A game list may hold what the channel cannot carry: it crosses in a form the bench
            // reads as it would read the list itself.
            if (call.operation == Operation::GameList)
                reply.result = gameListForTransfer(reply.result);
            reply.result = carried(reply.result, call.operation);
        } catch (...) {
            reply = failureReply(call.sequence, operationName(call.operation));
        }
    }
    callState_.end();
    serving_ = false;
    // Queued after the events raised before the call returned, which go first; it counts them.
    reply.eventsSent = outgoing_.eventsNumbered();
    send(wire::encode(reply));
    if (!channelReadable_.isEnabled()) {
        channelReadable_.setEnabled(true);
        QMetaObject::invokeMethod(this, &ControllerServer::readChannel, Qt::QueuedConnection);
    }
}

void ControllerServer::destroyController()
{
    QElapsedTimer took;
    took.start();
    controller_.reset();
    const qint64 microseconds = took.nsecsElapsed() / 1000;
    // What the controller started and left running ends with the host, and is named.
    const QStringList leftRunning = ChildProcesses::commandLines();
    ChildProcesses::endAll();
    // Events raised before or while the destructor ran go first: the bench counts only those that
    // follow the mark, raised after the controller was gone.
    send(wire::encode(wire::Destroyed{microseconds, outgoing_.eventsNumbered(), leftRunning}));
    outgoing_.flush(std::chrono::seconds(3));
    // The channel closes as the host ends: that is no longer the bench going away.
    benchEndsHost_ = false;
    QCoreApplication::exit(0);
}

bool ControllerServer::receive()
{
    QByteArray bytes;
    const bool open = readArrived(channel_, bytes);
    reader_.append(bytes);
    return open;
}

void ControllerServer::send(const QByteArray &frame)
{
    outgoing_.addFrame(frame);
}

void ControllerServer::adoptParentWindow(quint64 windowId)
{
    // Only X11 lets a window of one process be transient for a window of another.
    if (windowId == 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    parentWindow_ = QWindow::fromWinId(WId(windowId));
    qApp->installEventFilter(this);
}

bool ControllerServer::eventFilter(QObject *watched, QEvent *event)
{
    // The controller's dialogs stay above the bench's window: each is made transient for it as it
    // is shown, before it is mapped.
    if (event->type() == QEvent::Show && parentWindow_) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow() && qobject_cast<QDialog *>(widget) && widget->windowHandle()
            && !widget->windowHandle()->transientParent())
            widget->windowHandle()->setTransientParent(parentWindow_);
    }
    return QObject::eventFilter(watched, event);
}
