// SPDX-License-Identifier: MIT
// The host's side of the channel: creates the controller, carries out the bench's calls one at a
// time, and sends the controller's events back a frame's batch at a time, never after a reply
// raised later (OutgoingChannel).
#pragma once

#include "OutgoingChannel.h"
#include "CallState.h"
#include "WireFormat.h"

#include <kaleidon/Controller.h>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <memory>

class ControllerFacility;

class ControllerServer : public QObject
{
    Q_OBJECT

public:
    // Serves the bench on channelFd, an end of the socket pair the bench made, pacing the events
    // as the bench asked, and noting each call in callState as it begins and ends.
    ControllerServer(int channelFd, OutgoingChannel::Pacing pacing, CallState callState, QObject *parent = nullptr);
    ~ControllerServer() override;

    // Creates the controller and tells the bench how that went. False when the channel is unusable.
    bool start(ControllerFacility &facility, const QString &programId, const QString &pluginFile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readChannel();
    // Whatever the bench has sent, appended to reader_; false once the bench has closed the channel.
    bool receive();
    void handle(const wire::Frame &frame);
    void serve(const wire::Call &call);
    void destroyController();
    // Creates the controller and tells the bench how that went.
    void createController();
    // Destroys the controller and creates a fresh one, as a second bench session in one process would.
    void recreateController();
    void adoptParentWindow(quint64 windowId);

    void send(const QByteArray &frame);

    int channel_;  // read on the host's thread; written by outgoing_ alone
    QSocketNotifier channelReadable_;
    bool benchEndsHost_ = true;  // the bench closing the channel ends the host (not once it is ending)
    // Declared before the controller: the controller's threads may raise events until it is gone.
    OutgoingChannel outgoing_;
    CallState callState_;
    wire::FrameReader reader_;
    std::unique_ptr<kaleidon::Controller> controller_;
    ControllerFacility *facility_ = nullptr;
    QString programId_, pluginFile_;
    bool serving_ = false;  // a call is being carried out; frames that arrive meanwhile wait for it
    QPointer<QWindow> parentWindow_;
};
