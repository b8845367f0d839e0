// SPDX-License-Identifier: MIT
// Run control: Start, Stop, Pause and Resume.
#include "BenchWindow.h"

#include <kaleidon/Controller.h>
#include "NumberField.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// What a failed start shows: the controller's own words, or the full report when it gave none.
QString startFailureText(const kaleidon::ControllerError &error)
{
    return hasDescription(error) ? error.description() : failureText(error);
}

}  // namespace

void BenchWindow::connectRunControl()
{
    connect(StartButton, &QPushButton::clicked, this, guarded(&BenchWindow::StartButton_Click));
    connect(StopButton, &QPushButton::clicked, this, guarded(&BenchWindow::StopButton_Click));
    connect(PauseButton, &QPushButton::clicked, this, guarded(&BenchWindow::PauseButton_Click));
    connect(ResumeButton, &QPushButton::clicked, this, guarded(&BenchWindow::ResumeButton_Click));
}

void BenchWindow::StartButton_Click()
{
    controller().SetInfoLine(QStringLiteral("Just a text"));
    const std::optional<qint32> mechanics = readNumberOrExplain(this, HandleMech, QStringLiteral("HandleMech"), int32Range);
    if (!mechanics)
        return;
    controller().SetMechanicsHandling(*mechanics);
    try {
        controller().StartEmulation(0, 99);
    } catch (const kaleidon::ControllerError &error) {
        if (supervisor_.state() != ControllerSupervisor::State::Running)
            throw;  // the controller itself stopped: the one failure path says so, with its last calls
        showMessage(this, startFailureText(error));
        return;
    }
    SetRunState(1);
}

void BenchWindow::StopButton_Click()
{
    controller().StopEmulation();
    SetRunState(0);
}

void BenchWindow::PauseButton_Click()
{
    controller().SetPaused(1);
    ResumeButton->setEnabled(true);
    PauseButton->setEnabled(false);
}

void BenchWindow::ResumeButton_Click()
{
    controller().SetPaused(0);
    PauseButton->setEnabled(true);
    ResumeButton->setEnabled(false);
}
