// SPDX-License-Identifier: MIT
// The simulator's five directories, edited in a modal dialog with a folder picker for each.
#pragma once

#include "SimulatorSettings.h"

#include <QDialog>

class QGridLayout;
class QLineEdit;

class PathsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PathsDialog(const SimulatorSettings &settings, QWidget *parent = nullptr);
    // settings as given, with the directories as edited.
    SimulatorSettings settings() const;

private:
    QLineEdit *addRow(QGridLayout *grid, const char *name, const QString &caption, const QString &path);

    SimulatorSettings original_;
    QLineEdit *romPath_, *nvramPath_, *samplePath_, *configPath_, *imagePath_;
};
