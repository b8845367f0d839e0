// SPDX-License-Identifier: MIT
#include "TypedInput.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>

bool waitsForTheCall(const QWidget *target, const QEvent &event)
{
    if (event.type() == QEvent::InputMethod)
        return true;  // an input method's text edits the field it goes to, and nothing else
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return false;
    switch (static_cast<const QKeyEvent &>(event).key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;  // moves the focus only, even from a button or the selector
    case Qt::Key_Space:
    case Qt::Key_Select:
        return !qobject_cast<const QAbstractButton *>(target);
    default:
        return !qobject_cast<const QComboBox *>(target);
    }
}
