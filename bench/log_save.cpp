// SPDX-License-Identifier: MIT
// log-save: the window's Save As of a log of N lines (default 10,000,000), against the textbook
// save: a QTextStream on the window's thread writing each line's text as the list shows it.
// Both write the same lines to a file in a scratch folder, one after the other, in this run; the
// window's worst stall is the longest its event loop went without turning while each saved.
//
//   log-save [lines]     default: 10000000
#include "CountArgument.h"
#include "FakeController.h"
#include "StallMeter.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct SaveResult
{
    int lines = 0;
    double seconds = 0;
    double worstStallMs = 0;
    qint64 bytes = 0;
    double rate() const { return lines / seconds; }
};

// The window's own Save As: the log written on a thread of its own while the window goes on.
SaveResult saveThroughTheWindow(BenchWindow &window, const QString &path)
{
    StallMeter stall;
    QSignalSpy saved(&window.logSaver(), &LogSaver::saved);
    stall.start();
    const Clock::time_point start = Clock::now();
    window.saveLog(path);
    while (saved.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    SaveResult result{saved.first().at(1).toInt(), secondsSince(start), 0, QFileInfo(path).size()};
    stall.stop();
    result.worstStallMs = stall.worstMilliseconds();
    return result;
}

// The textbook save: every row's display text through a QTextStream, on the window's thread.
SaveResult saveTheTextbookWay(const QAbstractItemModel &model, const QString &path)
{
    StallMeter stall;
    stall.start();
    const Clock::time_point start = Clock::now();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("log-save: cannot write %s", qPrintable(path));
    {
        QTextStream out(&file);
        const int rows = model.rowCount();
        for (int row = 0; row < rows; ++row)
            out << model.index(row, 0).data().toString() << '\n';
    }
    file.close();
    SaveResult result{model.rowCount(), secondsSince(start), 0, QFileInfo(path).size()};
    QCoreApplication::processEvents();
    stall.stop();
    result.worstStallMs = stall.worstMilliseconds();
    return result;
}

void fill(WindowFixture &fixture, int lines)
{
    std::thread emulation([&fixture, lines] {
        for (int i = 0; i < lines; ++i)
            fixture.fake().emitSolenoid(qint32(i % 97) - 48, qint32(i & 1));
    });
    const QAbstractItemModel *log = fixture.control<QListView>("SolenoidList")->model();
    while (log->rowCount() < lines)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    emulation.join();
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int lines = countArgument<int>(argc, argv, 10'000'000);
    WindowFixture fixture;
    if (!fixture.open())
        qFatal("log-save: the window did not open");
    fill(fixture, lines);
    QTemporaryDir scratch;
    const QAbstractItemModel &log = *fixture.control<QListView>("SolenoidList")->model();

    const SaveResult bench = saveThroughTheWindow(fixture.window(), scratch.filePath(QStringLiteral("bench.txt")));
    std::printf("log-save lines=%d seconds=%.3f lines_per_s=%.0f worst_stall_ms=%.1f\n", bench.lines, bench.seconds,
                bench.rate(), bench.worstStallMs);
    std::fflush(stdout);
    const SaveResult textbook = saveTheTextbookWay(log, scratch.filePath(QStringLiteral("textbook.txt")));
    std::printf("log-save baseline=textbook lines=%d seconds=%.3f lines_per_s=%.0f worst_stall_ms=%.1f\n",
                textbook.lines, textbook.seconds, textbook.rate(), textbook.worstStallMs);
    std::printf("log-save ratio bench/textbook lines_per_s=%.2f same_bytes=%s\n", bench.rate() / textbook.rate(),
                bench.bytes == textbook.bytes ? "yes" : "no");
    std::printf("log-save leaves out: filling the log (the events came before the clock started), and the disk "
                "itself: the files go to %s and are not synced, so the page cache takes them\n",
                qPrintable(QDir::toNativeSeparators(scratch.path())));
    return 0;
}
