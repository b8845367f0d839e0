// SPDX-License-Identifier: MIT
// A script played in the window: each step done as the window's own controls do it, so the
// author sees the selector, the buttons, the fields and the log move as a user would move them.
#include "BenchWindow.h"

#include "CabinetButton.h"
#include <kaleidon/Controller.h>
#include "NumberText.h"
#include "ScriptPlayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString defaultGameEntry = QStringLiteral("<Default>");

}  // namespace

void BenchWindow::playScript(const script::Script &script)
{
    player_ = std::make_unique<ScriptPlayer>(script, *this, *StopButton, [this](const script::Step &step) { playStep(step); });
    // Stop ends the playback as well as the game: the user has taken over.
    connect(StopButton, &QPushButton::clicked, player_.get(), &ScriptPlayer::end);
    connect(player_.get(), &ScriptPlayer::finished, this, &BenchWindow::scriptFinished);
    if (!script.header.game.isEmpty()) {
        script::Step select;
        select.kind = script::Step::Select;
        select.text = script.header.game;
        playStep(select);
    }
    player_->start();
}

bool BenchWindow::playingScript() const
{
    return player_ && player_->playing();
}

CabinetButton *BenchWindow::cabinetButtonOf(qint32 switchNumber) const
{
    // Either numbering: a script names the switch, whichever numbering the controller uses.
    const std::pair<CabinetButton *, std::pair<qint32, qint32>> buttons[] = {
        {EscapeButton, {5, -2}}, {DownButton, {6, -3}}, {UpButton, {7, -4}}, {EnterButton, {8, -1}},
    };
    for (const auto &[button, numbers] : buttons)
        if (switchNumber == numbers.first || switchNumber == numbers.second)
            return button;
    return nullptr;
}

void BenchWindow::playSetting(const script::Step &step)
{
    const std::pair<const char *, QCheckBox *> flags[] = {
        {"KeyboardEnabled", EnableKeyboard}, {"TitleShown", ShowTitle}, {"FrameShown", ShowFrame},
        {"DmdOnly", ShowDMDOnly}, {"DoubleSized", DoubleSize},
    };
    for (const auto &[name, box] : flags) {
        if (step.setting != QLatin1String(name))
            continue;
        // As a click leaves it: the box shows the value, and its click handling writes it.
        box->setChecked(step.number != 0);
        emit box->clicked(box->isChecked());
        return;
    }
    const std::pair<const char *, QLineEdit *> numbers[] = {
        {"BorderX", BorderSizeX}, {"BorderY", BorderSizeY}, {"WindowX", WindowPosX}, {"WindowY", WindowPosY},
    };
    for (const auto &[name, field] : numbers) {
        if (step.setting != QLatin1String(name))
            continue;
        // As typed: the field's change handling writes it (nothing when the text is the same).
        field->setText(decimalText(step.number));
        return;
    }
    // MechanicsHandling and InfoLine have no control of their own: written as they are.
    callGuard_.run([this, &step] {
        if (step.setting == QLatin1String("MechanicsHandling"))
            controller().SetMechanicsHandling(step.number);
        else
            controller().SetInfoLine(step.text);
    });
}

void BenchWindow::playStep(const script::Step &step)
{
    switch (step.kind) {
    case script::Step::Select: {
        const QString entry = step.text.isEmpty() ? defaultGameEntry : step.text;
        const int index = GameNames->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            GameNames->setCurrentIndex(index);
            guarded(&BenchWindow::GameNames_Click)();
        } else {
            // A game the controller does not list: asked for all the same, as the script says.
            callGuard_.run([this, &step] { controller().SetSelectedGame(step.text); });
        }
        return;
    }
    case script::Step::Start:
        HandleMech->setText(decimalText(step.mechanics));
        guarded(&BenchWindow::StartButton_Click)();
        return;
    case script::Step::Stop:
        guarded(&BenchWindow::StopButton_Click)();
        return;
    case script::Step::Pause:
        guarded(&BenchWindow::PauseButton_Click)();
        return;
    case script::Step::Resume:
        guarded(&BenchWindow::ResumeButton_Click)();
        return;
    case script::Step::SetSwitch:
        // The cabinet button of the switch, if it has one, shows the press; any switch is set.
        if (CabinetButton *button = cabinetButtonOf(step.number))
            button->setDown(step.closed);
        callGuard_.run([this, &step] { controller().SetSwitch(step.number, step.closed ? 1 : 0); });
        return;
    case script::Step::ReadSwitch:
        callGuard_.run([this, &step] { controller().GetSwitch(step.number); });
        return;
    case script::Step::Setting:
        playSetting(step);
        return;
    case script::Step::ReadMech:
        MechNo->setText(decimalText(step.number));
        guarded(&BenchWindow::GetMech_Click)();
        return;
    case script::Step::Restart:
        restartController();
        return;
    case script::Step::Wait:
    case script::Step::WaitQuiet:
        return;  // the player waits
    }
}
