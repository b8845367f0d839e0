#include "SolenoidLogModel.h"

#include "NumberText.h"

#include <limits>

QString SolenoidLogModel::lineText(qint32 number, bool on)
{
    return QStringLiteral("Solenoid ") + decimalText(number) + (on ? QStringLiteral(" is on") : QStringLiteral(" is off"));
}

void SolenoidLogModel::append(qint32 number, bool on)
{
    const qsizetype offset = stored_ & (chunkLines - 1);
    if (offset == 0)
        chunks_.push_back(std::make_unique_for_overwrite<Line[]>(chunkLines));
    chunks_.back()[offset] = Line{number, on};
    ++stored_;
}

void SolenoidLogModel::publish()
{
    // A list model counts its rows in int: lines beyond that stay stored but cannot be shown.
    const int last = int(std::min<qsizetype>(stored_, std::numeric_limits<int>::max())) - 1;
    if (last < shown_)
        return;
    beginInsertRows(QModelIndex(), shown_, last);
    shown_ = last + 1;
    endInsertRows();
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
    const Line &shown = line(index.row());
    return lineText(shown.number, shown.on);
}

Qt::ItemFlags SolenoidLogModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemNeverHasChildren;
}

std::size_t SolenoidLogModel::storageBytes() const
{
    return chunks_.size() * chunkLines * sizeof(Line) + chunks_.capacity() * sizeof(chunks_[0])
           + sizeof(*this);
}

const SolenoidLogModel::Line &SolenoidLogModel::line(int row) const
{
    return chunks_[std::size_t(row) >> chunkShift][row & (chunkLines - 1)];
}
