// SPDX-License-Identifier: MIT
// The bench's end of its channel to the host: what it writes arrives whole and in order however
// little the socket takes at once, a read takes what had arrived and not what a writer keeps
// sending, and the other end's close is seen, by a reader and by the event loop, once.
#include "ChannelSocket.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <utility>

namespace {

using namespace std::chrono_literals;

// A connected pair: the socket under test, and the other end as a plain descriptor.
struct SocketPair
{
    ChannelSocket socket;
    int other = -1;

    SocketPair()
    {
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            socket.adopt(ends[0]);
            other = ends[1];
        }
    }
    ~SocketPair()
    {
        if (other >= 0)
            ::close(other);
    }
    void closeOther() { ::close(std::exchange(other, -1)); }
};

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

}  // namespace

class ChannelSocketTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesFarPastTheSocketsBufferArriveWholeAndInOrder();
    void aReadTakesWhatHadArrivedNotWhatAWriterKeepsSending();
    void theOtherEndsCloseIsSeenByAReadAndToldOnceAfterTheLastBytes();
    void writingToAClosedEndMarksItClosedWithoutASignal();
};

void ChannelSocketTest::initTestCase()
{
    // A write to a closed socket must not end the program, whatever this program does with SIGPIPE.
    ::signal(SIGPIPE, SIG_DFL);
}

void ChannelSocketTest::writesFarPastTheSocketsBufferArriveWholeAndInOrder()
{
    SocketPair pair;
    QVERIFY(pair.other >= 0);
    const int small = 4096;
    QCOMPARE(::setsockopt(pair.socket.descriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    // Several writes, each larger than the socket takes: the first waits, the rest queue behind it.
    const QByteArray sent = pattern(1024 * 1024);
    const qsizetype piece = sent.size() / 3;
    for (qsizetype at = 0; at < sent.size(); at += piece)
        pair.socket.write(sent.mid(at, piece));

    QByteArray received;
    const QDeadlineTimer giveUp(30s);  // a writer that stops sending would hold the test for good
    while (received.size() < sent.size() && !giveUp.hasExpired()) {
        // The writer sends what waits as it waits for an answer, the reader takes what came.
        QVERIFY(!pair.socket.waitForReadable(0ms));
        char buffer[65536];
        const ssize_t got = ::recv(pair.other, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            received.append(buffer, got);
    }
    QCOMPARE(received.size(), sent.size());
    QVERIFY(received == sent);
    QVERIFY(pair.socket.isOpen());
}

void ChannelSocketTest::aReadTakesWhatHadArrivedNotWhatAWriterKeepsSending()
{
    // A host flooding the bench from another core refills the socket as fast as the window's
    // thread reads it: a read that went on until the socket was empty held that thread for as
    // long as the flood lasted (megabytes at a time), where it should take a socketful and turn.
    SocketPair pair;
    QVERIFY(pair.other >= 0);
    int socketful = 0;
    socklen_t length = sizeof socketful;
    QCOMPARE(::getsockopt(pair.other, SOL_SOCKET, SO_SNDBUF, &socketful, &length), 0);
    const QByteArray block = pattern(1024 * 1024);
    constexpr int blocks = 32;
    std::thread writer([&block, fd = pair.other] {
        for (int i = 0; i < blocks; ++i) {
            for (qsizetype at = 0; at < block.size();) {
                const ssize_t sent = ::send(fd, block.constData() + at, std::size_t(block.size() - at), MSG_NOSIGNAL);
                if (sent <= 0)
                    return;
                at += sent;
            }
        }
    });
    qsizetype received = 0;
    qsizetype largestRead = 0;
    bool inOrder = true;
    const QDeadlineTimer giveUp(30s);
    while (received < blocks * block.size() && !giveUp.hasExpired()) {
        if (!pair.socket.waitForReadable(1s))
            continue;
        const QByteArray bytes = pair.socket.readAll();
        for (qsizetype i = 0; i < bytes.size() && inOrder; i += 4093)
            inOrder = bytes[i] == block[(received + i) % block.size()];
        received += bytes.size();
        largestRead = std::max(largestRead, bytes.size());
    }
    writer.join();
    QCOMPARE(received, blocks * block.size());
    QVERIFY(inOrder);
    // The socket holds at most its writer's buffer; twice that leaves room for how the kernel counts.
    QVERIFY2(largestRead <= 2 * qsizetype(socketful),
             qPrintable(QStringLiteral("one read took %1 bytes from a socket that holds %2").arg(largestRead).arg(socketful)));
}

void ChannelSocketTest::theOtherEndsCloseIsSeenByAReadAndToldOnceAfterTheLastBytes()
{
    SocketPair pair;
    QVERIFY(pair.other >= 0);
    QByteArray readInSlot;
    QSignalSpy closed(&pair.socket, &ChannelSocket::closed);
    connect(&pair.socket, &ChannelSocket::readyRead, this,
            [&pair, &readInSlot, &closed] {
                QCOMPARE(closed.count(), 0);  // the last bytes come before the end
                readInSlot += pair.socket.readAll();
            });
    QCOMPARE(::write(pair.other, "last", 4), 4);
    pair.closeOther();

    QVERIFY(pair.socket.waitForReadable(1s));
    QVERIFY(pair.socket.isOpen());  // nothing read yet
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(readInSlot, QByteArray("last"));
    QVERIFY(!pair.socket.isOpen());
    QCOMPARE(pair.socket.bytesAvailable(), 0);
    // Readable for good, yet told once: the event loop does not spin on it.
    QTest::qWait(50);
    QCOMPARE(closed.count(), 1);

    // A reader that comes after the end finds it too, without the event loop.
    SocketPair read;
    read.closeOther();
    QVERIFY(read.socket.waitForReadable(1s));
    QCOMPARE(read.socket.readAll(), QByteArray());
    QVERIFY(!read.socket.isOpen());
}

void ChannelSocketTest::writingToAClosedEndMarksItClosedWithoutASignal()
{
    SocketPair pair;
    QVERIFY(pair.other >= 0);
    pair.closeOther();
    pair.socket.write("to nobody");
    QVERIFY(!pair.socket.isOpen());
}

QTEST_GUILESS_MAIN(ChannelSocketTest)
#include "test_channel_socket.moc"
