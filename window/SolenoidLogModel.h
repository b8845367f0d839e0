// SPDX-License-Identifier: MIT
// The lines of the solenoid log: a number and a state per line, eight bytes each, and the text
// made only when a line is shown or read, so that the log may grow to millions of lines.
//
// The log holds a bounded number of lines: by default as many as an eighth of the machine's
// memory holds, and never more rows than a list counts in int. When it cannot take another line,
// its last row says so and counts the events it could not show, and it stores nothing more: the
// log's end is never silent, and its memory stops growing.
#pragma once

#include <QAbstractListModel>
#include <QtGlobal>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

class SolenoidLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The most rows a log may have: every row a list can count.
    static constexpr int maxRows = std::numeric_limits<int>::max();

    // The most lines a log may hold: one row is kept for the notice of a full log.
    static constexpr int maxLines = maxRows - 1;
    // Lines a log holds unless told otherwise: as many as an eighth of the machine's memory
    // holds, at most maxLines.
    static int defaultLines();

    // rows: the rows the log may grow to, the closing notice included (at least 2).
    explicit SolenoidLogModel(QObject *parent = nullptr, int rows = maxRows);

    // The text of one line: "Solenoid 12 is on".
    static QString lineText(qint32 number, bool on);
    // The last row of a full log: "Log full: 12 more events not shown".
    static QString fullText(quint64 notShown);

    // Keeps a line back until publish(), so that many lines make one insertion. Once the log
    // is full the event is only counted.
    void append(qint32 number, bool on);
    // Shows every line appended since the last publish, in one insertion, and brings a full
    // log's count up to date. Whether the log changed: false when nothing was appended.
    bool publish();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The memory the lines take, the containers' own bookkeeping included.
    std::size_t storageBytes() const;

    struct Line
    {
        qint32 number;
        bool on;
    };
    // Lines live in fixed-size chunks: growing never copies the log, and at most one chunk
    // stands partly empty.
    static constexpr int chunkShift = 16;
    static constexpr int chunkLines = 1 << chunkShift;

    // The lines shown so far, readable from another thread while the log grows: appending never
    // moves a stored line, and the lines of a snapshot are never written again. Valid while the
    // log lives.
    struct Snapshot
    {
        std::vector<const Line *> chunks;
        int lines = 0;
        quint64 notShown = 0;  // a full log's count of events it could not show

        const Line &line(int row) const { return chunks[std::size_t(row) >> chunkShift][row & (chunkLines - 1)]; }
    };
    Snapshot snapshot() const;

private:
    const Line &line(int row) const;
    // The rows the log has once published: the lines, and the notice of a full log.
    int rowsToShow() const { return stored_ + (notShown_ > 0 ? 1 : 0); }

    const int lineCapacity_;  // lines stored at most; the row after them is the notice's
    std::vector<std::unique_ptr<Line[]>> chunks_;
    int stored_ = 0;          // lines appended
    quint64 notShown_ = 0;    // events appended to a full log
    int shown_ = 0;           // rows published: the model's rows
    quint64 countShown_ = 0;  // the count the published notice reads
};
