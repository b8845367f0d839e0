// Settings edits: the five flags and the four numeric settings, written as they change.
#include "KaleidonTest.h"

#include "Controller.h"
#include "NumberText.h"

#include <QCheckBox>
#include <QLineEdit>

void KaleidonTest::connectSettingsEdits()
{
    connect(EnableKeyboard, &QCheckBox::clicked, this,
            guarded([this] { controller().SetKeyboardEnabled(EnableKeyboard->isChecked() ? 1 : 0); }));
    connect(ShowDMDOnly, &QCheckBox::clicked, this,
            guarded([this] { controller().SetDmdOnly(ShowDMDOnly->isChecked() ? 1 : 0); }));
    connect(ShowFrame, &QCheckBox::clicked, this,
            guarded([this] { controller().SetFrameShown(ShowFrame->isChecked() ? 1 : 0); }));
    connect(DoubleSize, &QCheckBox::clicked, this,
            guarded([this] { controller().SetDoubleSized(DoubleSize->isChecked() ? 1 : 0); }));
    connect(ShowTitle, &QCheckBox::clicked, this, guarded([this] {
                controller().SetTitleShown(ShowTitle->isChecked() ? 1 : 0);
                ShowFrame->setEnabled(!ShowTitle->isChecked());
            }));

    const auto numericField = [this](QLineEdit *field, void (Controller::*write)(qint32)) {
        connect(field, &QLineEdit::textEdited, this, guarded([this, field, write] {
                    if (field->text().isEmpty())
                        return;
                    if (const std::optional<qint32> value = readWholeNumber(field->text(), int16Range))
                        (controller().*write)(*value);
                }));
    };
    numericField(BorderSizeX, &Controller::SetBorderX);
    numericField(BorderSizeY, &Controller::SetBorderY);
    numericField(WindowPosX, &Controller::SetWindowX);
    numericField(WindowPosY, &Controller::SetWindowY);
}
