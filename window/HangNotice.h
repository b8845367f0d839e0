// SPDX-License-Identifier: MIT
// Says, beside the bench's window, which controller call keeps it waiting and for how long, and
// lets the user end the controller. Shown while the call waits; the window keeps painting.
#pragma once

#include <QDialog>

class QLabel;

class HangNotice : public QDialog
{
    Q_OBJECT

public:
    explicit HangNotice(QWidget *window);

    // Shows or updates the notice for operation, waiting for milliseconds so far.
    void showWaiting(const QString &operation, qint64 milliseconds);

Q_SIGNALS:
    // The user chose to end the controller after seconds of waiting.
    void endRequested(qint64 seconds);

private:
    QLabel *text_;
    qint64 seconds_ = 0;
};
