// SPDX-License-Identifier: MIT
// Runs the window's handlers so that the controller is never called under a call, and is the
// window's one failure path.
//
// While a handler runs, user input to the window that would start a call is dropped (never queued
// for after the call); keys typed meanwhile are applied when it ends, in order (TypedInput.h), and
// closing the window waits for the call to end (isolated, it ends the controller's process). No
// handler starts while another runs or while no controller is running (the user is told). A
// failure is shown with its code and description; when the controller has stopped, with the last
// calls before it and an offer to restart it. A call that keeps the bench waiting is announced.
#pragma once

#include <QObject>
#include <QString>

#include <QPointer>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ControllerSupervisor;
class BreachNotice;
class DebuggerNotice;
class HangNotice;
class QCloseEvent;
class QWidget;
namespace kaleidon {
class ControllerError;
}

class CallGuard : public QObject
{
    Q_OBJECT

public:
    // How many of the last traced entries the crash message lists.
    static constexpr int callsShownAfterCrash = 8;

    CallGuard(QWidget &window, ControllerSupervisor &supervisor);
    ~CallGuard() override;

    template <typename Handler>
    void run(Handler &&handler)
    {
        if (admit())
            call(handler);
    }
    // The same for a handler that brings a fresh controller, so needs none running: a restart is a
    // call like any other (input dropped, a close waits for it and ends the host).
    template <typename Handler>
    void runWithoutController(Handler &&handler)
    {
        if (depth_ == 0 && !closeRequested_)
            call(handler);
    }

    // As run(), but tells the user nothing: neither that no controller runs nor how the handler
    // failed. For the end of a gesture whose start was refused and told of already.
    template <typename Handler>
    void runQuietly(Handler &&handler)
    {
        if (!admit(false))
            return;
        const Scope scope(*this);
        try {
            handler();
        } catch (...) {
            // The gesture's start has told the user what went wrong.
        }
    }

    // In a catch block: shows what was thrown through the one failure path. mayRestart offers a restart.
    void reportCurrentFailure(bool mayRestart = true);
    // True when the window must not close yet (a call is in progress); the close then follows it.
    bool deferClose(QCloseEvent *event);
    bool inCall() const { return depth_ > 0; }

Q_SIGNALS:
    // The user asked for a fresh controller (emitted after the handler that asked has ended).
    void restartRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Scope
    {
    public:
        explicit Scope(CallGuard &guard);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        CallGuard &guard_;
    };

    // Whether a handler may run now; when not because no controller runs, says so if tell.
    bool admit(bool tell = true);
    template <typename Handler>
    void call(Handler &handler)
    {
        const Scope scope(*this);
        try {
            handler();
        } catch (...) {
            reportCurrentFailure();
        }
    }
    // Takes the input queued while the call ran and drops it, then lifts the filter.
    void dropInputQueuedDuringTheCall();
    // Applies the keys typed during the calls that have ended, in order, each to the control that
    // has the keyboard focus by then, as the window system would have delivered it.
    void applyTypedKeys();
    // The controller's process ended between calls: told now, or after the handler that runs.
    void noticeStop(qint32 code, const QString &description);
    void present(const kaleidon::ControllerError &error, bool mayRestart);
    void presentStopped(const QString &text, bool mayRestart);
    // A controller that could not be created: its failure, and a crash's details after its code.
    void presentCreationFailure(const kaleidon::ControllerError &error, bool mayRestart);
    QString lastCalls() const;
    bool belongsToWindow(QObject *object) const;
    // A click or key press (input: "A click", "A press of Space") that the call in progress made the
    // window drop: a breach of the contract's time bound that the user felt.
    void reportDroppedInput(QObject *watched, const QString &input);

    QWidget &window_;
    ControllerSupervisor &supervisor_;
    HangNotice *hangNotice_;
    BreachNotice *breachNotice_;
    DebuggerNotice *debuggerNotice_;
    int depth_ = 0;
    bool closeRequested_ = false;
    bool dropping_ = false;                // the input queued during the last call is being dropped
    std::vector<std::pair<QPointer<QWidget>, std::unique_ptr<QEvent>>> heldReleases_;  // for after the call
    std::deque<std::unique_ptr<QEvent>> typedKeys_;  // typed during a call, for after it, oldest first
    bool applyingTypedKeys_ = false;       // the keys typed meanwhile join the end of the queue
    bool stopShown_ = false;               // this handler has told of the controller's end already
    std::optional<std::pair<qint32, QString>> untoldStop_;  // an end to tell of after the handler
    bool restartWanted_ = false;           // the user asked for a restart during the handler
};
