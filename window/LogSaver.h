// SPDX-License-Identifier: MIT
// Writes the solenoid log to a file on a thread of its own, so that the window goes on painting
// and taking events while millions of lines are saved: one line an event, as the log shows it.
#pragma once

#include "SolenoidLogModel.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

class LogSaver : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Waits for a save in progress, which then ends early and keeps nothing.
    ~LogSaver() override;

    bool saving() const { return saving_; }
    // Starts writing the snapshot's lines to path; saved() tells when it is done. False, doing
    // nothing, while another save runs.
    bool save(SolenoidLogModel::Snapshot snapshot, const QString &path);

    // The text of lines, as the log shows them, one a line: "Solenoid 12 is on\n".
    static QByteArray text(const SolenoidLogModel::Snapshot &snapshot);

Q_SIGNALS:
    // On this object's thread. error is empty when every line was written.
    void saved(const QString &path, int lines, const QString &error);

private:
    void finish(const QString &path, int lines, const QString &error);

    std::thread writer_;
    std::atomic<bool> cancelled_{false};
    bool saving_ = false;
};
