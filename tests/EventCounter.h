// SPDX-License-Identifier: MIT
// Counts the events of one type that a widget receives (its paints, its shows), so that a test
// can tell how often the window or a display was drawn or shown again.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

class EventCounter : public QObject
{
public:
    EventCounter(QWidget *widget, QEvent::Type type) : type_(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type_)
            ++count;
        return false;
    }

private:
    QEvent::Type type_;
};
