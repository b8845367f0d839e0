// The lines of the solenoid log: a number and a state per line, eight bytes each, and the text
// made only when a line is shown or read, so that the log may grow to millions of lines.
#pragma once

#include <QAbstractListModel>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

class SolenoidLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // The text of one line: "Solenoid 12 is on".
    static QString lineText(qint32 number, bool on);

    // Keeps a line back until publish(), so that many lines make one insertion.
    void append(qint32 number, bool on);
    // Shows every line appended since the last publish, in one insertion.
    void publish();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The memory the lines take, the containers' own bookkeeping included.
    std::size_t storageBytes() const;

private:
    struct Line
    {
        qint32 number;
        bool on;
    };
    // Lines live in fixed-size chunks: growing never copies the log, and at most one chunk
    // stands partly empty.
    static constexpr int chunkShift = 16;
    static constexpr qsizetype chunkLines = qsizetype(1) << chunkShift;

    const Line &line(int row) const;

    std::vector<std::unique_ptr<Line[]>> chunks_;
    qsizetype stored_ = 0;  // lines appended
    int shown_ = 0;         // lines published: the model's rows
};
