// SPDX-License-Identifier: MIT
#include "OptionsDialog.h"

#include "DialogButtons.h"
#include "DisplayLayout.h"
#include "Machine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Builds a form from a settings object and reads it back into a new one. The constructor keeps the
// given settings in original_ and fills one widget per option through the helpers here; settings()
// copies original_ and overwrites the edited fields. Drop-downs need original_ a second time,
// because a stored value that is not among their entries is shown as the last one and must still
// come back unchanged. Nothing is written to the caller's object, so the caller has to fetch the
// result.
QCheckBox *checkBox(const char *name, const QString &caption, bool checked)
{
    auto *box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QSpinBox *spinBox(const char *name, int minimum, int maximum, int value)
{
    auto *box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    // The range comes before the value: a new spin box allows 0 to 99, so setting 300 first would
    // leave 99. A value outside the given range is clamped to its nearest end.
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

// Declared ahead so that choices selects its entry by the same rule that chosenValue later
// compares with.
int choiceIndex(const QComboBox *box, qint32 value);

// A drop-down of (caption, value) choices showing value, or the last choice for a value not listed.
QComboBox *choices(const char *name, const QList<std::pair<QString, qint32>> &entries, qint32 value)
{
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    for (const auto &[caption, entryValue] : entries)
        box->addItem(caption, entryValue);
    // The entries must be in place by now, since the index is looked up among them.
    box->setCurrentIndex(choiceIndex(box, value));
    return box;
}

int choiceIndex(const QComboBox *box, qint32 value)
{
    // findData returns -1 when no entry carries the value. With three entries an unlisted 7 then
    // gives index 2; an empty box gives -1, which selects nothing.
    const int index = box->findData(value);
    return index >= 0 ? index : box->count() - 1;
}

// The value chosen; a choice left as it was keeps the exact value it stood for.
qint32 chosenValue(const QComboBox *box, qint32 original)
{
    // The test compares positions, not whether the user touched the box. If 7 is shown as the last
    // of three entries, leaving it there, or moving away and back, returns 7; picking the first
    // entry returns that entry's own value.
    return box->currentIndex() == choiceIndex(box, original) ? original : box->currentData().toInt();
}

}  // namespace

OptionsDialog::OptionsDialog(const SimulatorSettings &settings, QWidget *parent)
    : QDialog(parent), original_(settings)
{
    setObjectName(QStringLiteral("SimulatorOptions"));
    setWindowTitle(QStringLiteral("Kaleidon Simulator Options"));

    keyboardEnabled_ = checkBox("KeyboardEnabled", QStringLiteral("Keys in the display close switches"),
                                settings.keyboardEnabled);
    titleShown_ = checkBox("TitleShown", QStringLiteral("Show the title bar"), settings.titleShown);
    frameShown_ = checkBox("FrameShown", QStringLiteral("Show a frame when the title bar is hidden"),
                           settings.frameShown);
    dmdOnly_ = checkBox("DmdOnly", QStringLiteral("Show the display only"), settings.dmdOnly);
    doubleSized_ = checkBox("DoubleSized", QStringLiteral("Double size"), settings.doubleSized);
    borderX_ = spinBox("BorderX", 0, maxBorder, settings.borderX);
    borderY_ = spinBox("BorderY", 0, maxBorder, settings.borderY);
    windowX_ = spinBox("WindowX", -32768, 32767, settings.windowX);
    windowY_ = spinBox("WindowY", -32768, 32767, settings.windowY);
    buttonNumbering_ = choices("ButtonNumbering",
                               {{QStringLiteral("Switches -2, -3, -4, -1"), 0},
                                {QStringLiteral("Switches 5, 6, 7, 8"), 1}},
                               settings.buttonNumbering);
    // The order matters: the last entry stands in for unlisted values, and Machine keeps the
    // mechanism still for any mode other than the two named ones.
    mechanicsHandling_ = choices("MechanicsHandling",
                                 {{QStringLiteral("Runs by itself"), MechanismFreeRunning},
                                  {QStringLiteral("Runs while its motor coil is on"), MechanismCoilDriven},
                                  {QStringLiteral("Stands still"), 2}},
                                 settings.mechanicsHandling);

    auto *form = new QFormLayout;
    form->addRow(keyboardEnabled_);
    form->addRow(titleShown_);
    form->addRow(frameShown_);
    form->addRow(dmdOnly_);
    form->addRow(doubleSized_);
    form->addRow(QStringLiteral("Border X"), borderX_);
    form->addRow(QStringLiteral("Border Y"), borderY_);
    form->addRow(QStringLiteral("Window X"), windowX_);
    form->addRow(QStringLiteral("Window Y"), windowY_);
    form->addRow(QStringLiteral("Cabinet buttons"), buttonNumbering_);
    form->addRow(QStringLiteral("Mechanism"), mechanicsHandling_);
    // Constructed on the dialog, this layout makes the dialog the parent of the form's widgets,
    // which were created without one, so they are deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancelButtons(this));
}

SimulatorSettings OptionsDialog::settings() const
{
    // Starting from the copy carries the directory paths through, as no widget here holds them.
    SimulatorSettings edited = original_;
    edited.keyboardEnabled = keyboardEnabled_->isChecked();
    edited.titleShown = titleShown_->isChecked();
    edited.frameShown = frameShown_->isChecked();
    edited.dmdOnly = dmdOnly_->isChecked();
    edited.doubleSized = doubleSized_->isChecked();
    edited.borderX = borderX_->value();
    edited.borderY = borderY_->value();
    edited.windowX = windowX_->value();
    edited.windowY = windowY_->value();
    edited.buttonNumbering = chosenValue(buttonNumbering_, original_.buttonNumbering);
    edited.mechanicsHandling = chosenValue(mechanicsHandling_, original_.mechanicsHandling);
    return edited;
}
