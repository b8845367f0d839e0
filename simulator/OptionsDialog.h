// SPDX-License-Identifier: MIT
// The simulator's options: its flags and its numbers, edited in a modal dialog.
#pragma once

#include "SimulatorSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // Shows settings; the paths are not edited here (see PathsDialog).
    explicit OptionsDialog(const SimulatorSettings &settings, QWidget *parent = nullptr);
    // settings as given, with the edits made in the dialog.
    SimulatorSettings settings() const;

private:
    SimulatorSettings original_;
    QCheckBox *keyboardEnabled_, *titleShown_, *frameShown_, *dmdOnly_, *doubleSized_;
    QSpinBox *borderX_, *borderY_, *windowX_, *windowY_;
    QComboBox *buttonNumbering_, *mechanicsHandling_;
};
