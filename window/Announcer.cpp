// SPDX-License-Identifier: MIT
#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Presents a zero-sized widget to assistive technology as a notification, and has a text spoken by
// hiding the widget, renaming it and showing it again. The constructor installs the factory that
// gives it this role.
const QString idleName = QStringLiteral("Announcements");

QAccessibleInterface *accessibleAnnouncer(const QString &className, QObject *object)
{
    if (className == QLatin1String(Announcer::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    // Null leaves other classes to Qt's remaining factories.
    return nullptr;
}

}  // namespace

Announcer::Announcer(QWidget *window) : QWidget(window)
{
    // The static's initialiser runs once, so further announcers do not install the factory again.
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleAnnouncer), true);
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("Announcer"));
    setAccessibleName(idleName);
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void Announcer::say(const QString &text)
{
    if (!QAccessible::isActive())
        return;
    lastSaid_ = text;
    // A reader speaks a notification as it is shown: hidden first, it is shown anew each time.
    hide();
    setAccessibleName(text);
    show();
}
