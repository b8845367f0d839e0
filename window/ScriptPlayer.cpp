// SPDX-License-Identifier: MIT
#include "ScriptPlayer.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {

// How often the settling is looked at.
constexpr int pollMs = 10;

}  // namespace

ScriptPlayer::ScriptPlayer(script::Script script, QWidget &window, QWidget &stop,
                           std::function<void(const script::Step &)> play)
    : script_(std::move(script)), window_(window), stop_(&stop), play_(std::move(play))
{
    poll_.setInterval(pollMs);
    connect(&poll_, &QTimer::timeout, this, &ScriptPlayer::awaitSettled);
    clock_.start();
}

ScriptPlayer::~ScriptPlayer()
{
    // Gone with its window: nobody is left to be told that the playback ended.
    poll_.stop();
    if (playing_)
        qApp->removeEventFilter(this);
}

void ScriptPlayer::start()
{
    if (playing_)
        return;
    playing_ = true;
    qApp->installEventFilter(this);
    // From the event loop: the window is shown and settled before the first step.
    QMetaObject::invokeMethod(this, &ScriptPlayer::playNext, Qt::QueuedConnection);
}

void ScriptPlayer::end()
{
    if (!playing_)
        return;
    playing_ = false;
    poll_.stop();
    qApp->removeEventFilter(this);
    emit finished(next_);
}

void ScriptPlayer::playNext()
{
    if (!playing_)
        return;
    if (next_ >= script_.steps.size()) {
        end();
        return;
    }
    const script::Step &step = script_.steps.at(next_++);
    stepBegan_ = clock_.elapsed();
    quietMs_ = script_.header.settleMs;
    limitMs_ = script_.header.settleLimitMs;
    leastMs_ = stepPaceMs;
    if (step.kind == script::Step::Wait)
        leastMs_ = std::max(step.ms, stepPaceMs);
    if (step.kind == script::Step::WaitQuiet) {
        quietMs_ = std::max(step.ms, quietMs_);
        limitMs_ = std::max(step.limitMs, limitMs_);
    }
    if (step.nextAfterMs && next_ < script_.steps.size()) {
        // As the person did it, the next step as soon after as then: no settling, no pace.
        const bool quietWait = step.kind == script::Step::WaitQuiet;
        leastMs_ = std::max(*step.nextAfterMs, step.kind == script::Step::Wait ? step.ms : 0);
        quietMs_ = quietWait ? step.ms : 0;
        limitMs_ = quietWait ? step.limitMs : 0;
    }
    play_(step);
    // The step may have ended the playback (Stop), or the window.
    if (playing_)
        poll_.start();
}

void ScriptPlayer::solenoidArrived(qint32 number)
{
    if (!script_.header.ignoredSolenoids.contains(number))
        lastEventAt_ = clock_.elapsed();
}

bool ScriptPlayer::settled() const
{
    const qint64 now = clock_.elapsed();
    if (now - stepBegan_ < leastMs_)
        return false;
    if (now - stepBegan_ >= leastMs_ + limitMs_)
        return true;
    return now - std::max(stepBegan_, lastEventAt_) >= quietMs_;
}

void ScriptPlayer::awaitSettled()
{
    if (!settled())
        return;
    poll_.stop();
    playNext();
}

bool ScriptPlayer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut: {
        // The window and its own non-modal windows (the Switch tool); not a message box, which
        // waits for an answer, nor the controller's own windows.
        const auto *widget = qobject_cast<QWidget *>(watched);
        const QWidget *top = widget ? widget->window() : nullptr;
        const bool held = top && (top == &window_ || (top->parentWidget() == &window_ && !top->isModal()));
        return held && widget != stop_;
    }
    default:
        return false;
    }
}
