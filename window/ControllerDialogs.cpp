// SPDX-License-Identifier: MIT
// The controller's dialogs and queries: Options, Pathes, About, Check ROMS and GetMech.
#include "BenchWindow.h"

#include "Announcer.h"
#include "DialogNotice.h"
#include <kaleidon/Controller.h>
#include "NumberField.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void BenchWindow::connectDialogs()
{
    connect(Options, &QPushButton::clicked, this, guarded(&BenchWindow::Options_Click));
    connect(Pathes, &QPushButton::clicked, this, guarded(&BenchWindow::Pathes_Click));
    connect(About, &QPushButton::clicked, this, guarded(&BenchWindow::About_Click));
    connect(CheckRoms, &QPushButton::clicked, this, guarded(&BenchWindow::CheckRoms_Click));
    connect(GetMech, &QPushButton::clicked, this, guarded(&BenchWindow::GetMech_Click));
}

// The options and paths dialogs may change any setting, so the window shows them all again,
// whether or not anything was changed.
void BenchWindow::Options_Click()
{
    const DialogNotice::Showing notice(*dialogNotice_, Options->text());
    controller().ShowOptionsDialog(0);
    RefreshSettings();
}

void BenchWindow::Pathes_Click()
{
    const DialogNotice::Showing notice(*dialogNotice_, Pathes->text());
    controller().ShowPathsDialog(0);
    RefreshSettings();
}

void BenchWindow::About_Click()
{
    const DialogNotice::Showing notice(*dialogNotice_, About->text());
    controller().ShowAboutDialog(1);
}

void BenchWindow::CheckRoms_Click()
{
    // Only -1 means a valid set. A valid set shows nothing; a screen reader is told, so that its
    // user hears that the check ran.
    if (controller().CheckRomSet(0, 0) != -1)
        showMessage(this, QStringLiteral("ROM set is invalid"));
    else
        announcer_->say(QStringLiteral("ROM set is valid"));
}

void BenchWindow::GetMech_Click()
{
    const std::optional<qint32> number =
        readNumberOrExplain(this, MechNo, QStringLiteral("The mechanics number (MechNo)"), int32Range);
    if (!number)
        return;
    const QString value = decimalText(controller().MechValue(*number));
    MechResult->setText(value);
    // A label that has a name of its own shows its text to no screen reader: the name carries the
    // value. The tooltip shows a value wider than the label's place.
    MechResult->setAccessibleName(QStringLiteral("Mech value %1").arg(value));
    MechResult->setToolTip(value);
    // The focus stays on GetMech: the value appears away from it, and is told.
    announcer_->say(MechResult->accessibleName());
}
