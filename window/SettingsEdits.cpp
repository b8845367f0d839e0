// SPDX-License-Identifier: MIT
// Settings edits: the five flags and the four numeric settings, written as they change.
#include "BenchWindow.h"

#include <kaleidon/Controller.h>
#include "NumberField.h"
#include "NumberText.h"

#include <QCheckBox>
#include <QLineEdit>

void BenchWindow::connectSettingsEdits()
{
    connect(EnableKeyboard, &QCheckBox::clicked, this, guarded(&BenchWindow::EnableKeyboard_Click));
    connect(ShowTitle, &QCheckBox::clicked, this, guarded(&BenchWindow::ShowTitle_Click));
    connect(ShowFrame, &QCheckBox::clicked, this, guarded(&BenchWindow::ShowFrame_Click));
    connect(ShowDMDOnly, &QCheckBox::clicked, this, guarded(&BenchWindow::ShowDMDOnly_Click));
    connect(DoubleSize, &QCheckBox::clicked, this, guarded(&BenchWindow::DoubleSize_Click));

    const std::pair<QLineEdit *, void (BenchWindow::*)()> numbers[] = {
        {BorderSizeX, &BenchWindow::BorderSizeX_Change},
        {BorderSizeY, &BenchWindow::BorderSizeY_Change},
        {WindowPosX, &BenchWindow::WindowPosX_Change},
        {WindowPosY, &BenchWindow::WindowPosY_Change},
    };
    for (const auto &[field, handler] : numbers) {
        markUnacceptableNumbers(field, int16Range, announcer_);
        // Every change of the text is the user's, typed or made through a screen reader's edit:
        // RefreshSettings fills the fields without raising it (showSettingText).
        connect(field, &QLineEdit::textChanged, this, guarded(handler));
    }
}

void BenchWindow::EnableKeyboard_Click() { writeFlag(EnableKeyboard, &kaleidon::Controller::SetKeyboardEnabled); }
void BenchWindow::ShowFrame_Click() { writeFlag(ShowFrame, &kaleidon::Controller::SetFrameShown); }
void BenchWindow::ShowDMDOnly_Click() { writeFlag(ShowDMDOnly, &kaleidon::Controller::SetDmdOnly); }
void BenchWindow::DoubleSize_Click() { writeFlag(DoubleSize, &kaleidon::Controller::SetDoubleSized); }

void BenchWindow::ShowTitle_Click()
{
    writeFlag(ShowTitle, &kaleidon::Controller::SetTitleShown);
    // The frame can be chosen only for a display without a title; its check value stays either way.
    ShowFrame->setEnabled(!ShowTitle->isChecked());
}

void BenchWindow::BorderSizeX_Change() { writeNumberSetting(BorderSizeX, &kaleidon::Controller::SetBorderX); }
void BenchWindow::BorderSizeY_Change() { writeNumberSetting(BorderSizeY, &kaleidon::Controller::SetBorderY); }
void BenchWindow::WindowPosX_Change() { writeNumberSetting(WindowPosX, &kaleidon::Controller::SetWindowX); }
void BenchWindow::WindowPosY_Change() { writeNumberSetting(WindowPosY, &kaleidon::Controller::SetWindowY); }

void BenchWindow::writeFlag(QCheckBox *box, SettingWrite write)
{
    try {
        (controller().*write)(box->isChecked() ? 1 : 0);
    } catch (const std::exception &) {
        // The controller kept its value: the box shows that one again, not the refused click.
        box->setChecked(!box->isChecked());
        throw;
    }
}

void BenchWindow::writeNumberSetting(const QLineEdit *field, SettingWrite write)
{
    // A cleared field writes nothing: the controller keeps the last value written. Text that is
    // not a number in range is not written either; the field marks it until it is mended.
    if (field->text().isEmpty())
        return;
    if (const std::optional<qint32> value = readWholeNumber(field->text(), int16Range))
        (controller().*write)(*value);
}
