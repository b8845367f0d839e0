// SPDX-License-Identifier: MIT
// The solenoid log and the controller's events.
#include "BenchWindow.h"

#include <kaleidon/Controller.h>
#include "ScriptPlayer.h"
#include "ScriptRecorder.h"
#include "SolenoidLogModel.h"

#include <QItemSelectionModel>
#include <QListView>

void BenchWindow::connectControllerEvents()
{
    // The controller itself, not a recorder in front of it: it raises the events.
    controllerEvents_.listenTo(*supervisor_.controller(), {
        .solenoid = [this](qint32 number, qint32 active) { Controller_OnSolenoid(number, active); },
        .stateChange = [this](qint32 state) { Controller_OnStateChange(state); },
        .afterSlice = [this] { showNewestSolenoidLine(); },
    });
}

void BenchWindow::Controller_OnSolenoid(qint32 number, qint32 active)
{
    // The line joins the list with the rest of its slice, in one insertion (showNewestSolenoidLine).
    solenoidLog_->append(number, active != 0);
    if (recorder_)
        recorder_->solenoidReceived(number, active != 0);
    if (player_)
        player_->solenoidArrived(number);
}

void BenchWindow::showNewestSolenoidLine()
{
    // A frame of state changes alone leaves the user's place and selection in the log alone.
    if (!solenoidLog_->publish())
        return;
    SolenoidList->scrollTo(solenoidLog_->index(solenoidLog_->rowCount() - 1));
    SolenoidList->selectionModel()->clearSelection();
}

void BenchWindow::Controller_OnStateChange(qint32 state)
{
    // The window shows no emulation state of its own: the run-state buttons move only by Stop.
    if (recorder_)
        recorder_->stateReceived(state);
}
