// Settings edits: the five flags and the four numeric settings, written as they change.
#include "BenchWindow.h"

#include <kaleidon/Controller.h>
#include "NumberField.h"
#include "NumberText.h"

#include <QCheckBox>
#include <QLineEdit>

void BenchWindow::connectSettingsEdits()
{
    const std::pair<QCheckBox *, SettingWrite> flags[] = {
        {EnableKeyboard, &kaleidon::Controller::SetKeyboardEnabled},
        {ShowDMDOnly, &kaleidon::Controller::SetDmdOnly},
        {ShowFrame, &kaleidon::Controller::SetFrameShown},
        {DoubleSize, &kaleidon::Controller::SetDoubleSized},
    };
    for (const auto &[box, write] : flags)
        connect(box, &QCheckBox::clicked, this, guarded([this, box, write] { writeFlag(box, write); }));
    connect(ShowTitle, &QCheckBox::clicked, this, guarded([this] { ShowTitle_Click(); }));

    const std::pair<QLineEdit *, SettingWrite> numbers[] = {
        {BorderSizeX, &kaleidon::Controller::SetBorderX},
        {BorderSizeY, &kaleidon::Controller::SetBorderY},
        {WindowPosX, &kaleidon::Controller::SetWindowX},
        {WindowPosY, &kaleidon::Controller::SetWindowY},
    };
    for (const auto &[field, write] : numbers) {
        markUnacceptableNumbers(field, int16Range);
        // Only the user's edits are written: filling the fields from the controller writes nothing back.
        connect(field, &QLineEdit::textEdited, this,
                guarded([this, field, write] { writeNumberSetting(field, write); }));
    }
}

void BenchWindow::ShowTitle_Click()
{
    writeFlag(ShowTitle, &kaleidon::Controller::SetTitleShown);
    // The frame can be chosen only for a display without a title; its check value stays either way.
    ShowFrame->setEnabled(!ShowTitle->isChecked());
}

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
