// SPDX-License-Identifier: MIT
#include "SolenoidLogModel.h"

#include "NumberText.h"

#include <algorithm>

#include <unistd.h>

// Stores solenoid events in chunks and offers them as list rows. append() only stores; publish()
// then tells the views about everything new in one insertion. shown_ and countShown_ hold what the
// views were last told, stored_ and notShown_ what has arrived. One row of the limit is set aside
// for a closing notice that counts the events past capacity, and room for at least one line
// remains however small rows is.
SolenoidLogModel::SolenoidLogModel(QObject *parent, int rows)
    : QAbstractListModel(parent), lineCapacity_(std::max(rows, 2) - 1)
{
}

int SolenoidLogModel::defaultLines()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return maxLines;
    // An eighth of physical memory: 8 GiB leaves 1 GiB for lines, before the cap at maxLines.
    const unsigned long long budget = (unsigned long long)pages * (unsigned long long)pageSize / 8;
    return int(std::min<unsigned long long>(budget / sizeof(Line), maxLines));
}

QString SolenoidLogModel::lineText(qint32 number, bool on)
{
    return QStringLiteral("Solenoid ") + decimalText(number) + (on ? QStringLiteral(" is on") : QStringLiteral(" is off"));
}

QString SolenoidLogModel::fullText(quint64 notShown)
{
    return QStringLiteral("Log full: ") + QString::number(notShown)
           + (notShown == 1 ? QStringLiteral(" more event not shown") : QStringLiteral(" more events not shown"));
}

void SolenoidLogModel::append(qint32 number, bool on)
{
    if (stored_ == lineCapacity_) {
        ++notShown_;
        return;
    }
    // The mask gives the remainder only if chunkLines is a power of two; line() relies on the
    // same.
    const int offset = stored_ & (chunkLines - 1);
    if (offset == 0)
        chunks_.push_back(std::make_unique_for_overwrite<Line[]>(std::min(chunkLines, lineCapacity_ - stored_)));
    chunks_.back()[offset] = Line{number, on};
    ++stored_;
}

bool SolenoidLogModel::publish()
{
    const int rows = rowsToShow();
    const bool added = rows > shown_;
    if (added) {
        beginInsertRows(QModelIndex(), shown_, rows - 1);
        shown_ = rows;
        // Set before endInsertRows(), so that a view reading the notice during the insertion gets
        // the current count.
        countShown_ = notShown_;
        endInsertRows();
    }
    if (countShown_ == notShown_)
        return added;
    countShown_ = notShown_;
    const QModelIndex notice = index(shown_ - 1);
    emit dataChanged(notice, notice, {Qt::DisplayRole, Qt::AccessibleTextRole});
    return true;
}

int SolenoidLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

QVariant SolenoidLogModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // Stored lines end at stored_ - 1, so this row can only be the notice.
    if (index.row() == stored_)
        return fullText(countShown_);
    const Line &shown = line(index.row());
    return lineText(shown.number, shown.on);
}

Qt::ItemFlags SolenoidLogModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemNeverHasChildren;
}

std::size_t SolenoidLogModel::storageBytes() const
{
    // Every chunk is whole but a last one cut short by the log's capacity.
    const std::size_t lines = std::min(chunks_.size() * std::size_t(chunkLines), std::size_t(lineCapacity_));
    return lines * sizeof(Line) + chunks_.capacity() * sizeof(chunks_[0]) + sizeof(*this);
}

SolenoidLogModel::Snapshot SolenoidLogModel::snapshot() const
{
    Snapshot snapshot;
    // shown_ may include the notice row, and stored_ lines not yet published; the smaller leaves
    // out both.
    snapshot.lines = std::min(shown_, stored_);
    snapshot.notShown = countShown_;
    // These pointers are borrowed: chunks stay put while chunks_ grows, but the snapshot must not
    // outlive the model.
    for (const auto &chunk : chunks_)
        snapshot.chunks.push_back(chunk.get());
    return snapshot;
}

const SolenoidLogModel::Line &SolenoidLogModel::line(int row) const
{
    return chunks_[std::size_t(row) >> chunkShift][row & (chunkLines - 1)];
}
