// SPDX-License-Identifier: MIT
#include "PathsDialog.h"

#include "DialogButtons.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Shows five directory settings as rows of label, text field and browse button, and hands back an
// edited copy. The constructor keeps the given settings in original_ and builds each row through
// addRow, whose returned field is what settings() later reads. Picking a folder only changes the
// field's text, so typed and picked paths take the same way out, and neither is checked for
// existence here.
PathsDialog::PathsDialog(const SimulatorSettings &settings, QWidget *parent)
    : QDialog(parent), original_(settings)
{
    setObjectName(QStringLiteral("SimulatorPaths"));
    setWindowTitle(QStringLiteral("Kaleidon Simulator Directories"));
    auto *grid = new QGridLayout;
    romPath_ = addRow(grid, "RomPath", QStringLiteral("ROMs"), settings.romPath);
    nvramPath_ = addRow(grid, "NvramPath", QStringLiteral("NVRAM"), settings.nvramPath);
    samplePath_ = addRow(grid, "SamplePath", QStringLiteral("Samples"), settings.samplePath);
    configPath_ = addRow(grid, "ConfigPath", QStringLiteral("Configuration"), settings.configPath);
    imagePath_ = addRow(grid, "ImagePath", QStringLiteral("Images"), settings.imagePath);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(okCancelButtons(this));
    resize(560, sizeHint().height());
}

QLineEdit *PathsDialog::addRow(QGridLayout *grid, const char *name, const QString &caption, const QString &path)
{
    // Read once before anything is added, so all three widgets share the row; adding the label
    // would already raise the count.
    const int row = grid->rowCount();
    auto *field = new QLineEdit(path);
    field->setObjectName(QLatin1String(name));
    auto *label = new QLabel(caption);
    label->setBuddy(field);
    auto *browse = new QPushButton(QStringLiteral("Browse..."));
    browse->setObjectName(QLatin1String(name) + QStringLiteral("Browse"));
    browse->setAutoDefault(false);  // Enter in a field accepts the dialog, it opens no picker
    // The caption is captured by value because the reference parameter may be gone by the time of
    // a click. Passing this as context ends the connection with the dialog.
    connect(browse, &QPushButton::clicked, this, [this, field, caption] {
        const QString picked = QFileDialog::getExistingDirectory(this, caption, field->text());
        // A cancelled picker returns an empty string, and the field then keeps its path.
        if (!picked.isEmpty())
            field->setText(picked);
    });
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(browse, row, 2);
    return field;
}

SimulatorSettings PathsDialog::settings() const
{
    // Every setting other than the five directories comes through from this copy.
    SimulatorSettings edited = original_;
    edited.romPath = romPath_->text();
    edited.nvramPath = nvramPath_->text();
    edited.samplePath = samplePath_->text();
    edited.configPath = configPath_->text();
    edited.imagePath = imagePath_->text();
    return edited;
}
