// SPDX-License-Identifier: MIT
#include "ModalDriver.h"

#include <QDialog>

// Polls every 5 ms from inside the dialog's own event loop and hands the first visible match to
// the action. A separate single-shot timer rejects whatever dialog is modal ten seconds after
// construction, whether or not the action ran.
ModalDriver::ModalDriver(const QString &objectName, std::function<void(QWidget *)> action)
    : objectName_(objectName), action_(std::move(action))
{
    // Timers keep firing inside the dialog's own event loop.
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
    poll_.start();
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(10000);
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    watchdog_.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (ran_ || !modal || !modal->isVisible())
        return;
    if (modal->objectName() != objectName_ && QLatin1String(modal->metaObject()->className()) != objectName_)
        return;
    // Marked before the action runs, since an action that spins an event loop could otherwise
    // re-enter here.
    ran_ = true;
    poll_.stop();
    action_(modal);
}
