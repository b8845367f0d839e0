// SPDX-License-Identifier: MIT
#include "DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>

namespace {

// Makes the row for both public functions and connects both signals whichever buttons are asked
// for. With OK alone, no button in the row emits rejected. The dialog is the box's parent and
// deletes it.
QDialogButtonBox *buttons(QDialog *dialog, QDialogButtonBox::StandardButtons which)
{
    auto *box = new QDialogButtonBox(which, dialog);
    box->setObjectName(QStringLiteral("Buttons"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

}  // namespace

QDialogButtonBox *okCancelButtons(QDialog *dialog)
{
    return buttons(dialog, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

QDialogButtonBox *okButton(QDialog *dialog)
{
    return buttons(dialog, QDialogButtonBox::Ok);
}
