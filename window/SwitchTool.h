// SPDX-License-Identifier: MIT
// The "Switch" tool: a small window beside the bench's, not modal, that presses, releases or
// toggles any switch by its number, for the switches the cabinet has no button for.
#pragma once

#include <QDialog>
#include <QtGlobal>

class QLineEdit;
class QPushButton;

class SwitchTool : public QDialog
{
    Q_OBJECT

public:
    enum class Action { Press, Release, Toggle };

    explicit SwitchTool(QWidget *parent);

Q_SIGNALS:
    // The user asked for this action on this switch.
    void actionWanted(qint32 number, SwitchTool::Action action);

private:
    void ask(Action action);

    QLineEdit *number_;
};
