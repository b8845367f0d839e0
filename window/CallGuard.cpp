// SPDX-License-Identifier: MIT
#include "CallGuard.h"

#include "ControllerFailure.h"
#include "ControllerSupervisor.h"
#include "BreachNotice.h"
#include "DebuggerNotice.h"
#include "HangNotice.h"
#include "MessageBox.h"
#include "TypedInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString restartCaption = QStringLiteral("Restart controller");

// A message box like every other of the window's, with a second button to restart the controller.
// True when the user chose to restart.
bool askWithRestart(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("KaleidonTest"), QString(), QMessageBox::Ok, parent);
    // As tall as the screen at most, however long the failure and the calls before it; selectable.
    setMessageText(box, text);
    QPushButton *restart = box.addButton(restartCaption, QMessageBox::AcceptRole);
    restart->setObjectName(QStringLiteral("RestartControllerButton"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == restart;
}

}  // namespace

CallGuard::Scope::Scope(CallGuard &guard) : guard_(guard)
{
    if (guard_.depth_++ > 0)
        return;
    // A release handled while the last call's input is dropped finds the filter in place.
    if (!guard_.dropping_)
        qApp->installEventFilter(&guard_);
    guard_.stopShown_ = false;
}

CallGuard::Scope::~Scope()
{
    if (--guard_.depth_ > 0)
        return;
    if (!guard_.dropping_)
        guard_.dropInputQueuedDuringTheCall();
    if (guard_.closeRequested_) {
        guard_.typedKeys_.clear();
        QMetaObject::invokeMethod(&guard_.window_, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // Told once: a handler whose own call failed for it has said so already.
    const auto stop = std::exchange(guard_.untoldStop_, std::nullopt);
    if (stop && !guard_.stopShown_)
        guard_.present(kaleidon::ControllerError(stop->first, stop->second), true);
    // The controller is replaced only once nothing of the handler that asked is left running.
    if (std::exchange(guard_.restartWanted_, false))
        QMetaObject::invokeMethod(&guard_, &CallGuard::restartRequested, Qt::QueuedConnection);
    guard_.applyTypedKeys();
}

CallGuard::CallGuard(QWidget &window, ControllerSupervisor &supervisor)
    : window_(window), supervisor_(supervisor), hangNotice_(new HangNotice(&window)),
      breachNotice_(new BreachNotice(&window)), debuggerNotice_(new DebuggerNotice(&window))
{
    connect(&supervisor_, &ControllerSupervisor::breachSeen, breachNotice_, &BreachNotice::tell);
    connect(&supervisor_, &ControllerSupervisor::stoppedBetweenCalls, this, &CallGuard::noticeStop);
    connect(&supervisor_, &ControllerSupervisor::callWaiting, hangNotice_, &HangNotice::showWaiting);
    connect(&supervisor_, &ControllerSupervisor::callSettled, hangNotice_, &QWidget::hide);
    connect(&supervisor_, &ControllerSupervisor::waitingForDebugger, debuggerNotice_, &DebuggerNotice::showWaiting);
    connect(&supervisor_, &ControllerSupervisor::debuggerWaitOver, debuggerNotice_, &QWidget::hide);
    connect(debuggerNotice_, &DebuggerNotice::goOnRequested, &supervisor_, &ControllerSupervisor::proceedWithoutDebugger);
    connect(hangNotice_, &HangNotice::endRequested, this, [this](qint64 seconds) {
        supervisor_.endController(QStringLiteral("ended by the user after %1 s").arg(seconds), true);
    });
}

CallGuard::~CallGuard()
{
    qApp->removeEventFilter(this);
}

bool CallGuard::admit(bool tell)
{
    // A handler reached while another runs (through an event loop inside the call) does nothing.
    if (depth_ > 0 || closeRequested_)
        return false;
    if (supervisor_.state() != ControllerSupervisor::State::Running) {
        if (tell)
            presentStopped(QStringLiteral("No controller is running, so nothing was sent to it.\n\n"
                                          "Restart the controller to go on."),
                           true);
        return false;
    }
    return true;
}

void CallGuard::noticeStop(qint32 code, const QString &description)
{
    if (depth_ == 0) {
        present(kaleidon::ControllerError(code, description), true);
        return;
    }
    untoldStop_ = std::make_pair(code, description);
}

void CallGuard::reportCurrentFailure(bool mayRestart)
{
    try {
        throw;
    } catch (const kaleidon::ControllerError &error) {
        present(error, mayRestart);
    } catch (const std::exception &error) {
        if (!closeRequested_)
            showFailure(&window_, error);
    } catch (...) {
        present(ControllerFailure::Error(ControllerFailure::StrayException,
                                         QStringLiteral("The window's handler failed with %1.")
                                             .arg(ControllerFailure::describeCurrentException())),
                mayRestart);
    }
}

void CallGuard::present(const kaleidon::ControllerError &error, bool mayRestart)
{
    // The window is closing: the user has gone, and the controller with it.
    if (closeRequested_)
        return;
    if (supervisor_.state() == ControllerSupervisor::State::Running) {
        showFailure(&window_, error);
        return;
    }
    if (supervisor_.state() == ControllerSupervisor::State::NoController) {
        presentCreationFailure(error, mayRestart);
        return;
    }
    const QString crash = supervisor_.crashDetails();
    presentStopped(failureText(error) + (crash.isEmpty() ? QString() : QStringLiteral("\n\n") + crash)
                       + QStringLiteral("\n\nThe last calls before it stopped:\n") + lastCalls(),
                   mayRestart);
}

void CallGuard::presentCreationFailure(const kaleidon::ControllerError &error, bool mayRestart)
{
    // Told as a crash in a call is, less the calls: the new controller received none.
    const auto *crash = dynamic_cast<const ControllerFailure::Error *>(&error);
    const QString details = crash ? crash->crashDetails() : QString();
    const QString headline = !hasDescription(error) ? QStringLiteral("the controller reported a failure without a description.")
                             : crash                ? crash->headline()
                                                    : error.description();
    const kaleidon::ControllerError told(error.code(), QStringLiteral("No controller could be created: ") + headline);
    presentStopped(failureText(told) + (details.isEmpty() ? QString() : QStringLiteral("\n\n") + details), mayRestart);
}

void CallGuard::presentStopped(const QString &text, bool mayRestart)
{
    stopShown_ = true;
    if (!mayRestart) {
        showMessage(&window_, text);
        return;
    }
    if (!askWithRestart(&window_, text))
        return;
    if (depth_ > 0)
        restartWanted_ = true;
    else
        QMetaObject::invokeMethod(this, &CallGuard::restartRequested, Qt::QueuedConnection);
}

QString CallGuard::lastCalls() const
{
    QStringList lines;
    for (const TraceRecord &entry : supervisor_.trace().last(callsShownAfterCrash))
        lines << QStringLiteral("  ") + entry.readable();
    return lines.isEmpty() ? QStringLiteral("  (none)") : lines.join(QLatin1Char('\n'));
}

void CallGuard::dropInputQueuedDuringTheCall()
{
    // A call that held the window's thread (in-process, or the first moments of an isolated call)
    // leaves the input made meanwhile queued: it is taken from the window system now, while the
    // filter still drops it, so that no click made during the call runs after it. Releases pass,
    // so that a button pressed before the call still opens its switch.
    dropping_ = true;
    QGuiApplication::sync();
    dropping_ = false;
    qApp->removeEventFilter(this);
    // A release held back during the call ends a press made before it: its handler runs now.
    for (auto &[widget, release] : std::exchange(heldReleases_, {})) {
        if (widget)
            QCoreApplication::postEvent(widget, release.release());
    }
}

void CallGuard::applyTypedKeys()
{
    // A key's own change may make a call, during which more keys are typed: they join the queue
    // behind the ones still waiting, and this loop applies them in turn. While the last call's
    // input is still being taken, the keys wait for the rest of it.
    if (applyingTypedKeys_ || dropping_)
        return;
    // With no controller left, a key would only say so again for every key typed.
    if (supervisor_.state() != ControllerSupervisor::State::Running) {
        typedKeys_.clear();
        return;
    }
    applyingTypedKeys_ = true;
    while (!typedKeys_.empty() && !closeRequested_) {
        const std::unique_ptr<QEvent> key = std::move(typedKeys_.front());
        typedKeys_.pop_front();
        // An earlier key may have moved the focus (Tab) to where this one would start a call.
        QWidget *target = window_.focusWidget() ? window_.focusWidget() : &window_;
        if (waitsForTheCall(target, *key))
            QCoreApplication::sendEvent(target, key.get());
    }
    applyingTypedKeys_ = false;
}

bool CallGuard::deferClose(QCloseEvent *event)
{
    if (depth_ == 0)
        return false;
    closeRequested_ = true;
    event->ignore();
    // The controller's own process may be what keeps the call from returning: it is ended.
    if (supervisor_.isolated())
        supervisor_.endController(QStringLiteral("ended because the bench's window was closed"));
    return true;
}

bool CallGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        if (!belongsToWindow(watched))
            return false;
        // Typed keys wait for the call; a key that would start a call of its own is dropped.
        if (waitsForTheCall(static_cast<QWidget *>(watched), *event))
            typedKeys_.emplace_back(event->clone());
        else if (const auto *key = static_cast<const QKeyEvent *>(event);
                 event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            reportDroppedInput(watched, QStringLiteral("A press of ")
                                            + QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText));
        return true;
    case QEvent::MouseButtonPress:
        if (!belongsToWindow(watched))
            return false;
        reportDroppedInput(watched, QStringLiteral("A click"));
        return true;
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        // Dropped, not queued: a click made during a call never runs after it.
        return belongsToWindow(watched);
    case QEvent::MouseButtonRelease:
        // It ends a press made before the call (a cabinet button's closed switch is opened by
        // it), so it is held for after the call rather than refused under it.
        if (depth_ == 0 || !belongsToWindow(watched))
            return false;
        heldReleases_.emplace_back(qobject_cast<QWidget *>(watched),
                                   std::unique_ptr<QEvent>(event->clone()));
        return true;
    default:
        return false;
    }
}

void CallGuard::reportDroppedInput(QObject *watched, const QString &input)
{
    // Named after the control it was meant for (a list's viewport is its list's).
    QObject *control = watched;
    while (control && control->objectName().isEmpty())
        control = control->parent();
    const QString name = control ? control->objectName() : QStringLiteral("the window");
    supervisor_.reportBreach(QStringLiteral("input-dropped"),
                             QStringLiteral("%1 on %2 was dropped while %3 ran").arg(input, name, supervisor_.lastOperation()));
}

bool CallGuard::belongsToWindow(QObject *object) const
{
    const auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->window() == &window_;
}
