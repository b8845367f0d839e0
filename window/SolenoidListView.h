// SPDX-License-Identifier: MIT
// A list box for a log of millions of lines of one height.
//
// A QListView lays out every row again whenever rows are added, which at millions of rows
// stalls the window for longer than a frame each time. This view keeps QListView's keyboard,
// mouse, selection and screen-reader behaviour but places rows by arithmetic (row times row
// height), so adding lines and scrolling cost the same at any length of log. It scrolls by
// whole rows; every row has the height of the first.
#pragma once

#include "LineNotices.h"

#include <QAccessible>
#include <QListView>

class SolenoidListView : public QListView
{
    Q_OBJECT

public:
    explicit SolenoidListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    // Type-ahead is off: every line starts alike, and a miss would read the whole log.
    void keyboardSearch(const QString &search) override;
    void reset() override;

Q_SIGNALS:
    // Rows first to last joined the list, whichever model it shows now.
    void rowsAdded(int first, int last);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rows() const;
    int rowHeight() const;
    int topRow() const;
    // Rows that fit wholly in the viewport, at least one.
    int fullRows() const;
    QModelIndex rowIndex(int row) const;
    // The viewport rectangle of a row, clamped so that rows far off screen stay representable.
    QRect rowRect(int row) const;
    void notifyScreenReader(int row, QAccessible::Event event);

    mutable int rowHeight_ = 0;  // 0 until measured
    LineNotices lineNotices_{[this](int row) { notifyScreenReader(row, QAccessible::ObjectCreated); }};
};
