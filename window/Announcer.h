// SPDX-License-Identifier: MIT
// Tells a screen reader of a change that a sighted user sees happen away from the keyboard focus:
// a new log line, a mechanics value, a field marked unacceptable.
//
// Qt 6.4 has no announcement event, and its bridge to the desktop's screen readers drops alerts.
// What every reader speaks as it appears is a notification: this is one, with no size and no
// focus, shown anew with each text, so that the reader speaks it wherever the focus is.
#pragma once

#include <QWidget>

class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *window);

    // Has text spoken now. Nothing happens while no assistive technology listens.
    void say(const QString &text);
    // What was last said, for a reader that asks again.
    QString lastSaid() const { return lastSaid_; }

private:
    QString lastSaid_;
};
