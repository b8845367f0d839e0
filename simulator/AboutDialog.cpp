// SPDX-License-Identifier: MIT
#include "AboutDialog.h"

#include "Catalogue.h"
#include "DialogButtons.h"
#include "RomCheck.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

// Shows one selectable label above an OK button, with the wording made by the static text(), which
// works without a dialog. The game is read only during construction and its pointer is not kept,
// so the box shows the ROM check's result from when it was made.
AboutDialog::AboutDialog(const Game *game, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SimulatorAbout"));
    setWindowTitle(QStringLiteral("About the Kaleidon Simulator"));
    auto *label = new QLabel(text(game));
    label->setObjectName(QStringLiteral("AboutText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(okButton(this));
}

QString AboutDialog::text(const Game *game)
{
    QString text = QStringLiteral("Kaleidon Simulator %1\n"
                                  "The test bench's built-in controller: a small simulated machine.\n\n")
                       .arg(QStringLiteral(KALEIDON_SIMULATOR_VERSION));
    // Must come before the lines below, which dereference game.
    if (!game)
        return text + QStringLiteral("No game is selected.");
    text += QStringLiteral("Selected game: %1 (%2, %3)\nMechanism: %4\nROM set: ")
                .arg(game->name, game->maker, QString::number(game->year), game->mechanism.name);
    // An empty result means the set passed; otherwise the failure itself completes the "ROM set: "
    // line.
    const QString failure = romSetFailure(*game);
    return text + (failure.isEmpty() ? QStringLiteral("good") : failure);
}
