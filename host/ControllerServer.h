// SPDX-License-Identifier: MIT
// The host's side of the channel: creates the controller, carries out the bench's calls one at a
// time, and sends the controller's events back in batches, never after a reply raised later.
#pragma once

#include "WireFormat.h"

#include <kaleidon/Controller.h>

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <mutex>
#include <vector>

class ControllerFacility;

class ControllerServer : public QObject
{
    Q_OBJECT

public:
    // Serves the bench on channelFd, an end of the socket pair the bench made.
    explicit ControllerServer(int channelFd, QObject *parent = nullptr);
    ~ControllerServer() override;

    // Creates the controller and tells the bench how that went. False when the channel is unusable.
    bool start(ControllerFacility &facility, const QString &programId, const QString &pluginFile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readChannel();
    void handle(const wire::Frame &frame);
    void serve(const wire::Call &call);
    void destroyController();
    void adoptParentWindow(quint64 windowId);

    // Any thread: keeps the event and wakes the host's thread once per batch.
    void collect(wire::Event event);
    // The host's thread: sends the events collected so far; returns how many were numbered in all.
    quint32 sendEvents();
    void send(const QByteArray &frame);

    QLocalSocket channel_;
    wire::FrameReader reader_;
    std::unique_ptr<kaleidon::Controller> controller_;
    bool serving_ = false;  // a call is being carried out; frames that arrive meanwhile wait for it
    QPointer<QWindow> parentWindow_;

    std::mutex mutex_;
    std::vector<wire::Event> pending_;  // guarded by mutex_
    bool wakeScheduled_ = false;        // guarded by mutex_
    quint32 nextNumber_ = 0;            // guarded by mutex_: the number the next event gets
};
