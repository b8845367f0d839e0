// SPDX-License-Identifier: MIT
// Plays a script in the window at its own pace, so that its author watches the log and the
// controller's display: each step, then the step's settling (until no event has come for the
// header's settling time, at most its limit), and never faster than a person can follow.
//
// While it plays, the window takes no input but a click of Stop, which also ends the playback,
// and closing: a script that a stray click could change would not be the script.
#pragma once

#include "Script.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

class ScriptPlayer : public QObject
{
    Q_OBJECT

public:
    // The least time a step is shown before the next one.
    static constexpr int stepPaceMs = 250;

    // play performs one step in the window; window's input is held while playing, but for stop's.
    ScriptPlayer(script::Script script, QWidget &window, QWidget &stop, std::function<void(const script::Step &)> play);
    ~ScriptPlayer() override;

    void start();
    // Ends the playback where it is; the window takes input again.
    void end();
    bool playing() const { return playing_; }
    // A solenoid change the window received: unless the script ignores the solenoid, the step's
    // settling starts again from it.
    void solenoidArrived(qint32 number);

Q_SIGNALS:
    void finished(int stepsPlayed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void playNext();
    void awaitSettled();
    bool settled() const;

    const script::Script script_;
    QWidget &window_;
    QPointer<QWidget> stop_;
    const std::function<void(const script::Step &)> play_;
    int next_ = 0;
    bool playing_ = false;
    QElapsedTimer clock_;
    qint64 stepBegan_ = 0;
    qint64 lastEventAt_ = 0;
    int quietMs_ = 0;   // the step's settling time
    int limitMs_ = 0;   // and its limit
    int leastMs_ = 0;   // the step's own time (a wait), at least stepPaceMs
    QTimer poll_;
};
