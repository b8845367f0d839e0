// Run control: Start, Stop, Pause and Resume.
#include "KaleidonTest.h"

#include "Controller.h"
#include "NumberField.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// What a failed start shows: the controller's own words, or the full report when it gave none.
QString startFailureText(const ControllerError &error)
{
    return error.description().trimmed().isEmpty() ? failureText(error) : error.description();
}

}  // namespace

void KaleidonTest::connectRunControl()
{
    connect(StartButton, &QPushButton::clicked, this, guarded([this] { StartButton_Click(); }));
    connect(StopButton, &QPushButton::clicked, this, guarded([this] { StopButton_Click(); }));
    connect(PauseButton, &QPushButton::clicked, this, guarded([this] { PauseButton_Click(); }));
    connect(ResumeButton, &QPushButton::clicked, this, guarded([this] { ResumeButton_Click(); }));
}

void KaleidonTest::StartButton_Click()
{
    controller().SetInfoLine(QStringLiteral("Just a text"));
    const std::optional<qint32> mechanics = readNumberOrExplain(this, HandleMech, QStringLiteral("HandleMech"), int32Range);
    if (!mechanics)
        return;
    controller().SetMechanicsHandling(*mechanics);
    try {
        controller().StartEmulation(0, 99);
    } catch (const ControllerError &error) {
        showMessage(this, startFailureText(error));
        return;
    }
    SetRunState(1);
}

void KaleidonTest::StopButton_Click()
{
    controller().StopEmulation();
    SetRunState(0);
}

void KaleidonTest::PauseButton_Click()
{
    controller().SetPaused(1);
    ResumeButton->setEnabled(true);
    PauseButton->setEnabled(false);
}

void KaleidonTest::ResumeButton_Click()
{
    controller().SetPaused(0);
    PauseButton->setEnabled(true);
    ResumeButton->setEnabled(false);
}
