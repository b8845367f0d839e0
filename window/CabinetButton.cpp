// SPDX-License-Identifier: MIT
#include "CabinetButton.h"

#include <QMouseEvent>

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
