// SPDX-License-Identifier: MIT
// Says, beside the bench's window, that the controller's host waits for a debugger before it
// loads the plugin, and which process to attach to; lets the user go on without one. Only a
// notice, as the hang notice is: the window keeps painting, and the wait is no hang.
#pragma once

#include <QDialog>

class QLabel;

class DebuggerNotice : public QDialog
{
    Q_OBJECT

public:
    explicit DebuggerNotice(QWidget *window);

    // Shows the notice for the host, process pid.
    void showWaiting(qint64 pid);
    QString text() const;

Q_SIGNALS:
    // The user chose to go on without a debugger.
    void goOnRequested();

private:
    QLabel *text_;
};
