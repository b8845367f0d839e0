// SPDX-License-Identifier: MIT
// The places of a window's hand-placed controls, kept as Qt's layouts keep theirs: mirrored in a
// right-to-left layout direction, and, where the window is smaller than its layout (a small
// screen, a large scale factor), scrolled, so that every control can still be reached. At its
// laid-out size, left to right, nothing moves and nothing is added to the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <utility>
#include <vector>

class QScrollBar;

class ControlPlaces : public QObject
{
    Q_OBJECT

public:
    // Keeps each of window's controls (its direct children that are no windows, but those in
    // fixed, which place themselves) at its place as laid out now, in a layout of window's size.
    ControlPlaces(QWidget &window, const std::vector<const QWidget *> &fixed);

    // Puts every control back at its place, as the window shows it now.
    void restore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Makes the window no larger than its screen's free area, its frame included.
    void fitToScreen();
    // Shows a scroll bar for each way the window is smaller than its layout, and moves the controls.
    void update();
    QScrollBar *scrollBar(Qt::Orientation orientation);
    // Puts the controls where the layout direction and the scroll bars say, when they are not
    // all at their places as made.
    void moveControls();
    // Scrolls so that control, one of the window's controls or inside one, is in view.
    void bringIntoView(QWidget *control);
    // The controls' layout as the window shows it: mirrored right to left, less what is scrolled.
    QPoint scrolled() const;
    QRect visualPlace(const QRect &place) const;

    QWidget &window_;
    QSize laidOut_;
    QRect view_;  // the part of the window that shows controls: all of it but the scroll bars
    std::vector<std::pair<QPointer<QWidget>, QRect>> places_;
    QScrollBar *vertical_ = nullptr;    // made the first time the window is too short
    QScrollBar *horizontal_ = nullptr;  // and too narrow
    bool moved_ = false;                // a control is off its laid-out place
};
