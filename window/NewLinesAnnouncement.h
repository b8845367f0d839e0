// SPDX-License-Identifier: MIT
// While the solenoid log has the keyboard focus, tells a screen reader of its new lines at a pace
// a listener can follow: the newest line at once, then at most one announcement a second, which
// says how many lines came since the last one and reads the newest.
#pragma once

#include <QObject>
#include <QTimer>

class Announcer;
class SolenoidListView;

class NewLinesAnnouncement : public QObject
{
    Q_OBJECT

public:
    // The pause after an announcement, during which new lines are only counted.
    static constexpr int pauseMilliseconds = 1000;

    NewLinesAnnouncement(SolenoidListView &log, Announcer &announcer);

    // "Solenoid 12 is on", or "5 new lines, the newest Solenoid 12 is on".
    static QString text(int newLines, const QString &newest);

private:
    void linesInserted(int first, int last);
    void announce();

    SolenoidListView &log_;
    Announcer &announcer_;
    QTimer pause_;
    int unannounced_ = 0;  // lines shown since the last announcement
};
