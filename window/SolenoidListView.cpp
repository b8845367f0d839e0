// SPDX-License-Identifier: MIT
#include "SolenoidListView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

// Shows a model's rows as a list whose positions are worked out from the scroll bar's value, which
// is a row number, and one measured row height. Painting, hit testing and selection share topRow()
// and rowHeight(), so they agree only while the bar counts rows and not pixels. updateGeometries()
// keeps the bar's range in step with the row count and the viewport. Several overrides call
// QAbstractItemView directly, to pass by QListView's own layout. Changes of the current row and
// the selection, and inserted rows, are also told to screen readers.
SolenoidListView::SolenoidListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int SolenoidListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int SolenoidListView::rowHeight() const
{
    // Row 0 is measured once and its height cached until changeEvent() sets it back to 0. While
    // the list is empty the font's height stands in uncached, so the first real row still gets
    // measured.
    if (rowHeight_ == 0 && rows() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = rowIndex(0);
        rowHeight_ = std::max(1, itemDelegateForIndex(first)->sizeHint(option, first).height());
    }
    return rowHeight_ > 0 ? rowHeight_ : std::max(1, fontMetrics().height());
}

int SolenoidListView::topRow() const
{
    return verticalScrollBar()->value();
}

int SolenoidListView::fullRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

QModelIndex SolenoidListView::rowIndex(int row) const
{
    return model() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

QRect SolenoidListView::rowRect(int row) const
{
    // Taken in 64 bits: at 20 pixels a row, a row 200,000,000 below the top lies 4,000,000,000
    // pixels down, past the range of int. The clamp to half that range leaves room to add the
    // row's height.
    const qint64 top = qint64(row - topRow()) * rowHeight();
    const qint64 limit = std::numeric_limits<int>::max() / 2;
    return QRect(0, int(std::clamp(top, -limit, limit)), viewport()->width(), rowHeight());
}

QRect SolenoidListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    return rowRect(index.row());
}

QModelIndex SolenoidListView::indexAt(const QPoint &point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0)
        return {};
    // With row 100 on top and rows 20 pixels high, y = 45 gives 100 + 2 = 102. A point below the
    // last line gives an invalid index.
    const qint64 row = qint64(topRow()) + point.y() / rowHeight();
    return row < rows() ? rowIndex(int(row)) : QModelIndex();
}

void SolenoidListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int top = topRow();
    const int visible = fullRows();
    switch (hint) {
    case EnsureVisible:
        // A row above the view goes to the top, one below it to the last full line: with 10 full
        // rows, row 25 gives a top of 16. A row in full view moves nothing.
        if (row < top)
            verticalScrollBar()->setValue(row);
        else if (row >= top + visible)
            verticalScrollBar()->setValue(row - visible + 1);
        break;
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        // For a row near the start this is negative; the scroll bar holds it to its range, so the
        // list stops at row 0.
        verticalScrollBar()->setValue(row - visible + 1);
        break;
    case PositionAtCenter:
        verticalScrollBar()->setValue(row - visible / 2);
        break;
    }
}

void SolenoidListView::doItemsLayout()
{
    // Nothing to lay out: rows are placed by arithmetic.
    QAbstractItemView::doItemsLayout();
}

void SolenoidListView::keyboardSearch(const QString &) {}

QModelIndex SolenoidListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    const bool jump = cursorAction == MoveHome || cursorAction == MoveEnd;
    if (!current.isValid() && !jump)
        return rowIndex(topRow());  // the first key press picks a line in view, wherever the log is
    // This is -1 when Home or End is pressed with no current line, which does no harm because
    // those two cases set the target without it.
    const int row = current.row();
    qint64 target = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        target = qint64(row) - 1;
        break;
    case MoveDown:
    case MoveNext:
        target = qint64(row) + 1;
        break;
    case MovePageUp:
        target = qint64(row) - fullRows();
        break;
    case MovePageDown:
        target = qint64(row) + fullRows();
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // A move past either end stops there: Page Down from row 95 of 100, with 10 full rows, aims at
    // 105 and lands on 99.
    return rowIndex(int(std::clamp<qint64>(target, 0, count - 1)));
}

int SolenoidListView::horizontalOffset() const
{
    return 0;
}

int SolenoidListView::verticalOffset() const
{
    const qint64 offset = qint64(topRow()) * rowHeight();
    return int(std::min<qint64>(offset, std::numeric_limits<int>::max()));
}

bool SolenoidListView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void SolenoidListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    QItemSelection selection;
    const int count = rows();
    // A rectangle dragged upwards or to the left can have its corners swapped, and the row
    // arithmetic below needs top above bottom.
    const QRect area = rect.normalized();
    if (count > 0 && area.bottom() >= 0) {
        const qint64 first = qint64(topRow()) + std::max(area.top(), 0) / rowHeight();
        const qint64 last = std::min<qint64>(qint64(topRow()) + area.bottom() / rowHeight(), count - 1);
        if (first <= last)
            selection.select(rowIndex(int(first)), rowIndex(int(last)));
    }
    // Called even when no row was hit, so that a command such as ClearAndSelect still empties the
    // old selection.
    selectionModel()->select(selection, command);
}

QRegion SolenoidListView::visualRegionForSelection(const QItemSelection &selection) const
{
    const int top = topRow();
    const int bottom = top + fullRows();  // the row partly shown below the full ones included
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        // Each range is cut to the rows in view, so one that spans the whole log still adds a
        // single rectangle.
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += rowRect(first).united(rowRect(last));
    }
    return region;
}

void SolenoidListView::updateGeometries()
{
    const int visible = fullRows();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(visible);
    // The highest value puts the final row on the last full line: 100 rows with 10 full ones give
    // 0 to 90. A list that fits gives 0 to 0 and cannot scroll.
    verticalScrollBar()->setRange(0, std::max(0, rows() - visible));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void SolenoidListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Past QListView, which would lay every row out again.
    QAbstractItemView::rowsInserted(parent, start, end);
    // The range has to grow here: the window scrolls to the newest line right after the model
    // publishes it, and setValue() stops at the bar's maximum.
    updateGeometries();
    // Rows that start below the partly visible line change nothing on screen and need no repaint.
    if (start <= topRow() + fullRows())
        viewport()->update();
    // The bridge to the desktop's screen readers forwards no table-model notice, but it tells
    // them of each created child: one notice per line, so that a reader's copy of the list
    // holds every line, at a pace the window bears (LineNotices). Nothing is made while no
    // reader listens.
    if (parent != rootIndex())
        return;
    if (QAccessible::isActive())
        lineNotices_.added(start, end);
    emit rowsAdded(start, end);
}

void SolenoidListView::reset()
{
    // Rows noted through added() belong to the old contents, so they are dropped before the view
    // resets.
    lineNotices_.clear();
    QListView::reset();
}

void SolenoidListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // Past QListView, whose per-row layout this view does not keep.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// QListView's own notices ask its per-row layout for the row; here the row is the row.
void SolenoidListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // A current line that changes while the focus is elsewhere is not reported as focused.
    if (current.isValid() && hasFocus())
        notifyScreenReader(current.row(), QAccessible::Focus);
    QAbstractItemView::currentChanged(current, previous);
}

void SolenoidListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // One notice per change, not one per row: a range may span the whole log.
    if (!selected.isEmpty())
        notifyScreenReader(selected.first().top(), QAccessible::SelectionAdd);
    if (!deselected.isEmpty())
        notifyScreenReader(deselected.first().top(), QAccessible::SelectionRemove);
    QAbstractItemView::selectionChanged(selected, deselected);
}

void SolenoidListView::notifyScreenReader(int row, QAccessible::Event event)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent notice(this, event);
    notice.setChild(row);
    QAccessible::updateAccessibility(&notice);
}

void SolenoidListView::scrollContentsBy(int, int)
{
    // The distances come from the scroll bar and so count rows, not pixels; the whole viewport is
    // repainted instead of being shifted by them.
    viewport()->update();
}

void SolenoidListView::mousePressEvent(QMouseEvent *event)
{
    // A clicked line is in view already. The list box would scroll back to it half a second
    // later (after the time for a double click), when new lines may have moved the log on.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    QListView::mousePressEvent(event);
    // Put back at once, since the same setting lets a drag past the edge scroll the list.
    setAutoScroll(autoScroll);
}

void SolenoidListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QRect area = event->rect();
    const int count = rows();
    // Only rows that touch the area to repaint are drawn: with row 100 on top and 20 pixels a row,
    // y from 40 to 79 gives rows 102 and 103. An empty model makes last -1, and the loop does not
    // run.
    const qint64 first = qint64(topRow()) + std::max(area.top(), 0) / rowHeight();
    const qint64 last = std::min<qint64>(qint64(topRow()) + area.bottom() / rowHeight(), count - 1);
    for (qint64 row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(int(row));
        option.rect = rowRect(int(row));
        // Set afresh for each row, or one row's selected or focus flag would carry over to those
        // after it.
        option.state = baseState;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        const bool enabled = option.state & QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(!enabled ? QPalette::Disabled
                                            : isActiveWindow() ? QPalette::Active
                                                               : QPalette::Inactive);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void SolenoidListView::resizeEvent(QResizeEvent *event)
{
    // Past QListView, whose resize handling would schedule its own per-row layout.
    QAbstractItemView::resizeEvent(event);
}

void SolenoidListView::changeEvent(QEvent *event)
{
    // Cleared before the base class handles the event, so that anything it sets off measures the
    // row anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        rowHeight_ = 0;
    QListView::changeEvent(event);
}
