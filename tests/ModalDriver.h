// SPDX-License-Identifier: MIT
// Drives the next modal dialog of a given type once it opens, and closes any modal widget
// still open after a long watchdog, so that a dialog that never comes or never closes cannot
// hang a test.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalDriver
{
public:
    // Polls for an open modal widget whose objectName (or class name) is objectName and runs
    // action on it, once.
    ModalDriver(const QString &objectName, std::function<void(QWidget *)> action);
    ~ModalDriver();
    bool ran() const { return ran_; }

private:
    void poll();

    QString objectName_;
    std::function<void(QWidget *)> action_;
    QTimer poll_;
    QTimer watchdog_;
    bool ran_ = false;
};
