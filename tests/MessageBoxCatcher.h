// SPDX-License-Identifier: MIT
// Answers every modal message box the window opens while it lives, and keeps what each said.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

struct CaughtMessage
{
    QString title;
    QString text;
    QStringList buttons;  // the captions of its buttons
};

class MessageBoxCatcher : public QObject
{
    Q_OBJECT

public:
    MessageBoxCatcher();

    QList<CaughtMessage> messages;

    // The texts of the messages caught so far.
    QStringList texts() const;

private:
    void answerOpenBox();

    QTimer poll_;
};
