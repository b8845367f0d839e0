// SPDX-License-Identifier: MIT
#include "CabinetButton.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

// A button for assistive technology whose "Press" action is a click of the mouse: QPushButton's
// own would activate it as Space does, which the cabinet ignores.
class CabinetButtonAccessible : public QAccessibleWidget
{
public:
    explicit CabinetButtonAccessible(CabinetButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (button()->isEnabled())
            button()->clickAsTheMouseDoes();
    }

private:
    CabinetButton *button() const { return static_cast<CabinetButton *>(widget()); }
};

QAccessibleInterface *accessibleCabinetButton(const QString &className, QObject *object)
{
    if (className == QLatin1String(CabinetButton::staticMetaObject.className()))
        return new CabinetButtonAccessible(static_cast<CabinetButton *>(object));
    return nullptr;
}

void sendMouse(QWidget *button, QEvent::Type type)
{
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent event(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
}

}  // namespace

CabinetButton::CabinetButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleCabinetButton), true);
    Q_UNUSED(factoryInstalled);
}

void CabinetButton::clickAsTheMouseDoes()
{
    // Sent, not called: during a controller call the press is dropped and the release held for
    // after it, as the mouse's are; a button disabled meanwhile takes no release, as with the mouse.
    sendMouse(this, QEvent::MouseButtonPress);
    QTimer::singleShot(pressActionHoldMilliseconds, this, [this] { sendMouse(this, QEvent::MouseButtonRelease); });
}

void CabinetButton::mousePressEvent(QMouseEvent *event)
{
    pressRefused_ = true;  // until its call returns
    QPushButton::mousePressEvent(event);  // the pushed look, for the left button
    event->accept();                      // every button is the cabinet's, not the window's
    emit mousePressed();
}

void CabinetButton::mouseReleaseEvent(QMouseEvent *event)
{
    QPushButton::mouseReleaseEvent(event);
    event->accept();
    emit mouseReleased();
}
