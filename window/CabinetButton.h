// A cabinet button: a push button whose mouse presses and releases are the machine's switch.
//
// It reports presses and releases of any mouse button, a double click as a press. Keyboard
// activation (Space, Enter) reaches only QPushButton's pressed/released/clicked, which the
// window leaves unconnected, and a disabled button receives no mouse events at all.
#pragma once

#include <QPushButton>

class CabinetButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

signals:
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
