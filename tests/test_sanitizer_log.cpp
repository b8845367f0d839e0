// SPDX-License-Identifier: MIT
// Reading a sanitizer's log as its runtime writes it: each report whole, once, as soon as it is
// complete, and each byte of the log read once however long the run.
#include "SanitizerRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray threadRace = "==================\n"
                              "WARNING: ThreadSanitizer: data race (pid=4242)\n"
                              "  Write of size 4 at 0x7b0400000010 by thread T1:\n"
                              "    #0 race() FaultyPlugin.cpp:10\n"
                              "SUMMARY: ThreadSanitizer: data race FaultyPlugin.cpp:10 in race()\n"
                              "==================\n";
const QByteArray threadLock = "==================\n"
                              "WARNING: ThreadSanitizer: lock-order-inversion (potential deadlock) (pid=4242)\n"
                              "    #0 pthread_mutex_lock\n"
                              "SUMMARY: ThreadSanitizer: lock-order-inversion (potential deadlock) in lock()\n"
                              "==================\n";

QByteArray addressReport(const QByteArray &kind, bool aborts)
{
    return "=================================================================\n"
           "==4242==ERROR: AddressSanitizer: " + kind + " on address 0x602000000010 at pc 0x1 bp 0x2 sp 0x3\n"
           "READ of size 4 at 0x602000000010 thread T0\n"
           "    #0 0x1 in overflow() FaultyPlugin.cpp:20\n"
           "SUMMARY: AddressSanitizer: " + kind + " FaultyPlugin.cpp:20 in overflow()\n"
           "Shadow bytes around the buggy address:\n"
           "  0x0c047fff8000: fa fa 04 fa\n"
           + (aborts ? QByteArray("==4242==ABORTING\n") : QByteArray());
}

// The log's file, written to as the runtime does: in pieces, appended.
class LogFile
{
public:
    QString path() const { return dir_.filePath(QStringLiteral("report.4242")); }
    void append(const QByteArray &bytes)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private:
    QTemporaryDir dir_;
};

QStringList texts(const QList<QByteArray> &reports)
{
    QStringList list;
    for (const QByteArray &report : reports)
        list << QString::fromUtf8(report);
    return list;
}

}  // namespace

class SanitizerLogTest : public QObject
{
    Q_OBJECT

private slots:
    void eachReportIsTakenWholeOnceComplete_data();
    void eachReportIsTakenWholeOnceComplete();
    void eachTakeReadsOnlyWhatWasAdded();
};

void SanitizerLogTest::eachReportIsTakenWholeOnceComplete_data()
{
    QTest::addColumn<QString>("sanitizer");
    QTest::addColumn<QList<QByteArray>>("writes");  // a take after each, and one of everything at the end
    QTest::addColumn<QList<QStringList>>("taken");  // by each take
    const QByteArray overflow = addressReport("heap-buffer-overflow", true);
    const QByteArray recovered = addressReport("heap-buffer-overflow", false);
    const QByteArray freed = addressReport("heap-use-after-free", false);
    QTest::newRow("a thread report written in two pieces")
        << "thread" << QList<QByteArray>{threadRace.left(70), threadRace.mid(70)}
        << QList<QStringList>{{}, texts({threadRace}), {}};
    QTest::newRow("a rule written before its report")
        << "thread" << QList<QByteArray>{threadRace.left(19), threadRace.mid(19)}
        << QList<QStringList>{{}, texts({threadRace}), {}};
    QTest::newRow("two thread reports and the runtime's other lines")
        << "thread" << QList<QByteArray>{"ThreadSanitizer: a note of the runtime's\n" + threadRace + "another note\n" + threadLock}
        << QList<QStringList>{texts({threadRace, threadLock}), {}};
    QTest::newRow("an address report that aborts") << "address" << QList<QByteArray>{overflow}
                                                   << QList<QStringList>{texts({overflow}), {}};
    // Built to recover, the plugin goes on: a report ends where the next begins, the last with the run.
    QTest::newRow("address reports of a plugin that goes on")
        << "address" << QList<QByteArray>{recovered, freed}
        << QList<QStringList>{{}, texts({recovered}), texts({freed})};
    // "ü" is two bytes in UTF-8: the first write ends between them.
    const QByteArray named = threadRace.left(19) + "WARNING: ThreadSanitizer: data race in M\xc3\xbcller (pid=4242)\n"
                             + threadRace.mid(threadRace.indexOf("  Write"));
    const qsizetype split = named.indexOf('\xbc');
    QTest::newRow("a character split between two writes")
        << "thread" << QList<QByteArray>{named.left(split), named.mid(split)}
        << QList<QStringList>{{}, texts({named}), {}};
}

void SanitizerLogTest::eachReportIsTakenWholeOnceComplete()
{
    QFETCH(QString, sanitizer);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<QStringList>, taken);
    LogFile log;
    SanitizerLog reader(*sanitizerNamed(sanitizer), log.path());
    QList<QStringList> seen;
    for (const QByteArray &bytes : writes) {
        log.append(bytes);
        seen << reader.takeReports();
    }
    seen << reader.takeReports(true);
    QCOMPARE(seen, taken);
}

// A plugin that recovers writes one report after another; the one still being written is kept,
// not read again from the file at every call.
void SanitizerLogTest::eachTakeReadsOnlyWhatWasAdded()
{
    LogFile log;
    SanitizerLog reader(Sanitizer::Address, log.path());
    QByteArray written;
    int told = 0;
    for (int report = 0; report < 200; ++report) {
        const QByteArray bytes = addressReport("heap-buffer-overflow", false);
        log.append(bytes);
        written += bytes;
        told += reader.takeReports().size();
    }
    told += reader.takeReports(true).size();
    QCOMPARE(told, 200);
    QCOMPARE(reader.bytesRead(), written.size());
}

QTEST_GUILESS_MAIN(SanitizerLogTest)
#include "test_sanitizer_log.moc"
