// The controller's dialogs and queries: Options, Pathes, About, Check ROMS and GetMech.
#include "KaleidonTest.h"

#include "Controller.h"
#include "NumberText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void KaleidonTest::connectDialogs()
{
    connect(Options, &QPushButton::clicked, this, guarded([this] {
                controller().ShowOptionsDialog(0);
                RefreshSettings();
            }));
    connect(Pathes, &QPushButton::clicked, this, guarded([this] {
                controller().ShowPathsDialog(0);
                RefreshSettings();
            }));
    connect(About, &QPushButton::clicked, this, guarded([this] { controller().ShowAboutDialog(1); }));
    connect(CheckRoms, &QPushButton::clicked, this, guarded([this] {
                if (controller().CheckRomSet(0, 0) != -1)
                    showMessage(this, QStringLiteral("ROM set is invalid"));
            }));
    connect(GetMech, &QPushButton::clicked, this, guarded([this] {
                const std::optional<qint32> number = readWholeNumber(MechNo->text(), int32Range);
                if (!number) {
                    showMessage(this, QStringLiteral("MechNo must be a whole number: %1").arg(wholeNumberHint(int32Range)));
                    return;
                }
                MechResult->setText(decimalText(controller().MechValue(*number)));
            }));
}
