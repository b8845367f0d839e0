// SPDX-License-Identifier: MIT
#include "MessageBoxCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

MessageBoxCatcher::MessageBoxCatcher()
{
    // A timer keeps firing inside the box's own event loop, so an unexpected box never hangs a test.
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &MessageBoxCatcher::answerOpenBox);
    poll_.start();
}

QStringList MessageBoxCatcher::texts() const
{
    QStringList all;
    for (const CaughtMessage &message : messages)
        all << message.text;
    return all;
}

void MessageBoxCatcher::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    CaughtMessage message{box->windowTitle(), box->text(), {}};
    for (QAbstractButton *button : box->buttons())
        message.buttons << button->text().remove(QLatin1Char('&'));
    messages << message;
    box->done(QMessageBox::Ok);
}
