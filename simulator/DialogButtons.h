// SPDX-License-Identifier: MIT
// The button rows the simulator's dialogs end with.
#pragma once

class QDialog;
class QDialogButtonBox;

// OK and Cancel, wired to accept and reject dialog; named "Buttons".
QDialogButtonBox *okCancelButtons(QDialog *dialog);
// OK alone, wired to accept dialog; named "Buttons".
QDialogButtonBox *okButton(QDialog *dialog);
