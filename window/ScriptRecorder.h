// SPDX-License-Identifier: MIT
// Records what the user does in the window as a script, and what each step caused as its golden
// file: a controller in front of the window's controller that passes every call on and turns
// the calls a user's action makes into steps.
//
// Calls become steps as the user's actions make them: SetSelectedGame a select, the Start
// button's StartEmulation a start (with the MechanicsHandling it wrote before), StopEmulation a
// stop, SetPaused a pause or resume, SetSwitch a switch, a setting's write a setting, MechValue a
// mech read. Reads that only show the controller's state (the directories, ButtonNumbering, the
// Escape toggle's GetSwitch) and the dialogs, which wait for a person, make none.
//
// Each step's golden lines are what its calls read or failed with, then the solenoid and state
// changes the window received until the next step. A step the user followed with the next before
// the controller had gone quiet for the header's settling time (a quick click, two buttons at
// once) does not settle: the two are played back to back, and what both caused counts with the
// later one, since nothing can tell which of the two caused it. The user's Restart of the
// controller is a restart step; the calls with which the window fills itself anew make none. A solenoid that changed while the user did
// nothing (longer than the header's settling time after the last step) runs on its own, such as
// a flasher: the script's header lists it among the ignored, and its changes are left out.
#pragma once

#include "ForwardingController.h"
#include "Golden.h"
#include "Script.h"

#include <QElapsedTimer>
#include <QSet>

#include <functional>

class ScriptRecorder : public ForwardingController
{
    Q_OBJECT

public:
    // target gives the controller the calls go to (the window's current one).
    explicit ScriptRecorder(std::function<kaleidon::Controller &()> target);

    // Calls make steps only from now on (not the window's own load).
    void startRecording() { recording_ = true; }
    // The user restarts the controller: a restart step, and no steps until startRecording.
    void restarting();
    // The window received these events: they become the current step's golden lines.
    void solenoidReceived(qint32 number, bool on);
    void stateReceived(qint32 state);

    script::Script script() const;
    script::Golden golden() const;
    // Writes the script to file and its golden file beside it. Why it could not, or nothing.
    QString save(const QString &file) const;

protected:
    QVariant forward(Operation operation, const QVariantList &arguments) override;

private:
    struct Event
    {
        qint32 solenoid;  // or the state, for a state change
        bool on;
        bool stateChange;
        qint64 at;        // ms since recording began
    };
    struct RecordedStep
    {
        script::Step step;
        QStringList callLines;
        QList<Event> events;
        qint64 at;
    };

    // The step a call makes, if any; MechanicsHandling is kept for the next start.
    std::optional<script::Step> stepOf(Operation operation, const QVariantList &arguments);
    void noteFreeRunning(qint32 solenoid, qint64 at);
    // Whether no event that counts came for the settling time before the step after index.
    bool settledBeforeNext(int index) const;
    QStringList eventLines(const RecordedStep &step) const;

    std::function<kaleidon::Controller &()> target_;
    bool recording_ = false;
    QElapsedTimer clock_;
    qint32 mechanics_ = 0;
    QList<RecordedStep> steps_;
    QList<qint32> freeRunning_;  // in the order they were found
};
