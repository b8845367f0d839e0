// SPDX-License-Identifier: MIT
// One end of the stream socket between the bench and its controller host, read and written
// without blocking, from a Qt event loop or from a caller's own wait. Qt Core alone: a program
// that speaks to a host loads no network library for it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <chrono>

// Appends to bytes all that has arrived on the stream socket descriptor by the time of the call,
// without waiting: not what a writer sends meanwhile. False once the other end has closed it, or
// it failed; true while more may come.
bool readArrived(int descriptor, QByteArray &bytes);

class ChannelSocket : public QObject
{
    Q_OBJECT

public:
    // Closed until it adopts a descriptor.
    explicit ChannelSocket(QObject *parent = nullptr);
    // Closes the descriptor.
    ~ChannelSocket() override;

    // Reads and writes descriptor, a connected stream socket, from now on; it is this socket's to close.
    void adopt(int descriptor);
    int descriptor() const { return descriptor_; }
    // True from adopt() until the other end is seen to have closed it (or it failed), or close().
    bool isOpen() const { return open_; }
    // Closes the descriptor now: what was not read or sent is dropped, and nothing is told.
    void close();

    // All that has arrived by now, without waiting (readArrived()).
    QByteArray readAll();
    // How many bytes wait to be read.
    qint64 bytesAvailable() const;
    // Sends bytes after those written before: what the socket does not take now is sent as it
    // takes it, from the event loop or during waitForReadable().
    void write(const QByteArray &bytes);
    // Waits at most longest (0: not at all) until something arrives or the other end closes,
    // sending what waits to be sent meanwhile. True when there is something to read or an end to see.
    bool waitForReadable(std::chrono::milliseconds longest);

Q_SIGNALS:
    // Something arrived, or the end did: read it with readAll().
    void readyRead();
    // The other end has closed the socket (told once, from the event loop, after readyRead()).
    void closed();

private:
    void becomeReadable();
    // Sends what waits to be sent, as far as the socket takes it now.
    void sendPending();
    // Whether the other end has closed: nothing is left to read and no more can come.
    bool atEnd();

    int descriptor_ = -1;
    bool open_ = false;
    QByteArray pending_;  // written, not yet taken by the socket
    QSocketNotifier readable_{QSocketNotifier::Read};
    QSocketNotifier writable_{QSocketNotifier::Write};
};
