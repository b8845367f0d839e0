// SPDX-License-Identifier: MIT
#include "LogSaver.h"

#include <QSaveFile>

#include <charconv>

namespace {

// Lines go to the file in blocks of about this many bytes.
constexpr qsizetype blockBytes = 1 << 20;

// Appends one line as the log shows it; made by hand, since a QString per line would cost more
// than the writing.
void appendLine(QByteArray &block, const SolenoidLogModel::Line &line)
{
    static constexpr char prefix[] = "Solenoid ";
    block.append(prefix, sizeof(prefix) - 1);
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof(digits), line.number).ptr;
    block.append(digits, end - digits);
    if (line.on)
        block.append(" is on\n", 7);
    else
        block.append(" is off\n", 8);
}

// Appends rows [first, last) and, at the end, a full log's notice.
void appendLines(QByteArray &block, const SolenoidLogModel::Snapshot &snapshot, int first, int last)
{
    for (int row = first; row < last; ++row)
        appendLine(block, snapshot.line(row));
    if (last == snapshot.lines && snapshot.notShown > 0)
        block.append(SolenoidLogModel::fullText(snapshot.notShown).toUtf8() + '\n');
}

}  // namespace

LogSaver::~LogSaver()
{
    cancelled_ = true;
    if (writer_.joinable())
        writer_.join();
}

QByteArray LogSaver::text(const SolenoidLogModel::Snapshot &snapshot)
{
    QByteArray text;
    text.reserve(qsizetype(snapshot.lines) * 20);
    appendLines(text, snapshot, 0, snapshot.lines);
    return text;
}

bool LogSaver::save(SolenoidLogModel::Snapshot snapshot, const QString &path)
{
    if (saving_)
        return false;
    if (writer_.joinable())
        writer_.join();  // the last save's thread, which has posted its result already
    saving_ = true;
    cancelled_ = false;
    writer_ = std::thread([this, snapshot = std::move(snapshot), path] {
        // The file appears only whole: a save that fails or is cancelled leaves what was there.
        QSaveFile file(path);
        QString error;
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
        } else {
            QByteArray block;
            block.reserve(blockBytes + 64);
            const int linesPerBlock = int(blockBytes / 20);
            for (int first = 0; first < snapshot.lines && !cancelled_; first += linesPerBlock) {
                block.clear();
                appendLines(block, snapshot, first, std::min(snapshot.lines, first + linesPerBlock));
                if (file.write(block) != block.size())
                    break;
            }
            if (cancelled_)
                file.cancelWriting();
            if (!file.commit() && !cancelled_)
                error = file.errorString();
        }
        QMetaObject::invokeMethod(this, [this, path, lines = snapshot.lines, error] { finish(path, lines, error); },
                                  Qt::QueuedConnection);
    });
    return true;
}

void LogSaver::finish(const QString &path, int lines, const QString &error)
{
    saving_ = false;
    emit saved(path, lines, error);
}
