// SPDX-License-Identifier: MIT
#include "ControlPlaces.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

ControlPlaces::ControlPlaces(QWidget &window, const std::vector<const QWidget *> &fixed)
    : QObject(&window), window_(window), laidOut_(window.size()), view_(QPoint(0, 0), window.size())
{
    for (QWidget *control : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isWindow() && std::find(fixed.cbegin(), fixed.cend(), control) == fixed.cend())
            places_.emplace_back(control, control->geometry());
    }
    window.installEventFilter(this);
    // A control reached with Tab is scrolled into view, as a scroll area does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { bringIntoView(now); });
    if (window.isRightToLeft())
        update();
}

void ControlPlaces::restore()
{
    for (const auto &[control, place] : places_) {
        if (control)
            control->setGeometry(visualPlace(place));
    }
}

bool ControlPlaces::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &window_)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
        update();
        break;
    case QEvent::Show:
    case QEvent::Move:  // the window manager's frame is known once the window has been placed
        fitToScreen();
        break;
    case QEvent::Wheel:
        // What no control took scrolls the window, when it scrolls.
        for (QScrollBar *bar : {vertical_, horizontal_}) {
            if (bar && !bar->isHidden()) {
                QCoreApplication::sendEvent(bar, event);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void ControlPlaces::fitToScreen()
{
    // Maximised or full screen, the size is the window system's, and the window goes back to its
    // own at once: a resize meanwhile would make Qt forget the window is maximised, and the window
    // would never go back.
    const QScreen *screen = window_.screen();
    if (!screen || (window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QSize frame = window_.frameGeometry().size() - window_.size();  // none before the first show
    const QSize room = screen->availableGeometry().size() - frame;
    if (window_.width() <= room.width() && window_.height() <= room.height())
        return;
    // The layout and the scroll bar it needs one way, so that it needs none the other way if it fits.
    const int extent = window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window_);
    QSize wanted = laidOut_;
    if (wanted.height() > room.height())
        wanted.rwidth() += extent;
    if (wanted.width() > room.width())
        wanted.rheight() += extent;
    if (const QSize fits = wanted.boundedTo(room); !fits.isEmpty())
        window_.resize(fits);
}

QScrollBar *ControlPlaces::scrollBar(Qt::Orientation orientation)
{
    QScrollBar *&bar = orientation == Qt::Vertical ? vertical_ : horizontal_;
    if (!bar) {
        bar = new QScrollBar(orientation, &window_);
        bar->setObjectName(orientation == Qt::Vertical ? QStringLiteral("WindowScrollBar")
                                                       : QStringLiteral("WindowHorizontalScrollBar"));
        bar->setAccessibleName(orientation == Qt::Vertical ? QStringLiteral("Scroll the window down")
                                                           : QStringLiteral("Scroll the window across"));
        // Clicks on it move the window's view, not the keyboard's focus away from a control.
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::valueChanged, this, &ControlPlaces::moveControls);
    }
    return bar;
}

void ControlPlaces::update()
{
    const QSize shown = window_.size();
    const int extent = window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window_);
    bool tall = shown.height() < laidOut_.height();
    bool wide = shown.width() < laidOut_.width();
    // Each bar takes room from the other way.
    wide = wide || (tall && shown.width() - extent < laidOut_.width());
    tall = tall || (wide && shown.height() - extent < laidOut_.height());
    const QRect whole(QPoint(0, 0), shown);
    const QSize view(shown.width() - (tall ? extent : 0), shown.height() - (wide ? extent : 0));
    const Qt::LayoutDirection direction = window_.layoutDirection();
    view_ = QStyle::visualRect(direction, whole, QRect(QPoint(0, 0), view));
    if (tall || vertical_) {
        QScrollBar *bar = scrollBar(Qt::Vertical);
        bar->setRange(0, std::max(0, laidOut_.height() - view.height()));
        bar->setPageStep(view.height());
        bar->setSingleStep(20);
        bar->setGeometry(QStyle::visualRect(direction, whole, QRect(view.width(), 0, extent, view.height())));
        bar->setVisible(tall);
        bar->raise();
    }
    if (wide || horizontal_) {
        QScrollBar *bar = scrollBar(Qt::Horizontal);
        bar->setRange(0, std::max(0, laidOut_.width() - view.width()));
        bar->setPageStep(view.width());
        bar->setSingleStep(20);
        bar->setGeometry(QStyle::visualRect(direction, whole, QRect(0, view.height(), view.width(), extent)));
        bar->setVisible(wide);
        bar->raise();
    }
    moveControls();
}

void ControlPlaces::moveControls()
{
    const bool laidOutAsMade = !window_.isRightToLeft() && scrolled() == QPoint(0, 0);
    // Left to right and unscrolled, every control is where it was made: the usual case costs nothing.
    if (laidOutAsMade && !moved_)
        return;
    restore();
    moved_ = !laidOutAsMade;
}

QPoint ControlPlaces::scrolled() const
{
    const auto shows = [](const QScrollBar *bar) { return bar && !bar->isHidden(); };
    int across = shows(horizontal_) ? horizontal_->value() : 0;
    // Right to left, the layout begins at its right end, which the bar's start shows.
    if (shows(horizontal_) && window_.isRightToLeft())
        across = horizontal_->maximum() - across;
    return {across, shows(vertical_) ? vertical_->value() : 0};
}

QRect ControlPlaces::visualPlace(const QRect &place) const
{
    QRect shown = place;
    // Mirrored within what the window shows of the layout, or within the layout where it scrolls.
    if (window_.isRightToLeft())
        shown.moveLeft(std::max(view_.width(), laidOut_.width()) - place.x() - place.width());
    return shown.translated(view_.topLeft() - scrolled());
}

void ControlPlaces::bringIntoView(QWidget *focused)
{
    QWidget *control = focused;
    while (control && control->parentWidget() != &window_)
        control = control->parentWidget();
    if (!control || control->isWindow() || control == vertical_ || control == horizontal_)
        return;
    const QRect at = control->geometry();
    const auto overhang = [](int start, int end, int viewStart, int viewEnd) {
        return start < viewStart ? start - viewStart : end > viewEnd ? std::min(end - viewEnd, start - viewStart) : 0;
    };
    if (vertical_ && !vertical_->isHidden())
        vertical_->setValue(vertical_->value() + overhang(at.top(), at.bottom(), view_.top(), view_.bottom()));
    if (horizontal_ && !horizontal_->isHidden()) {
        const int across = overhang(at.left(), at.right(), view_.left(), view_.right());
        horizontal_->setValue(horizontal_->value() + (window_.isRightToLeft() ? -across : across));
    }
}
