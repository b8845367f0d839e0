// SPDX-License-Identifier: MIT
#include "NewLinesAnnouncement.h"

#include "Announcer.h"
#include "SolenoidListView.h"

#include <QAccessible>

#include <utility>

// Counts the rows the log view adds and speaks them through the announcer, with pause_ as the
// gate. Outside a pause linesInserted() calls announce() directly; during one it only counts, and
// the timer's end calls announce() for what has gathered.
NewLinesAnnouncement::NewLinesAnnouncement(SolenoidListView &log, Announcer &announcer)
    : QObject(&log), log_(log), announcer_(announcer)
{
    pause_.setSingleShot(true);
    pause_.setInterval(pauseMilliseconds);
    connect(&pause_, &QTimer::timeout, this, &NewLinesAnnouncement::announce);
    connect(&log_, &SolenoidListView::rowsAdded, this, &NewLinesAnnouncement::linesInserted);
}

QString NewLinesAnnouncement::text(int newLines, const QString &newest)
{
    if (newLines == 1)
        return newest;
    return QStringLiteral("%1 new lines, the newest %2").arg(newLines).arg(newest);
}

void NewLinesAnnouncement::linesInserted(int first, int last)
{
    // Lines that came while the user was elsewhere are not news when the focus comes back.
    if (!QAccessible::isActive() || !log_.hasFocus()) {
        unannounced_ = 0;
        return;
    }
    // Both ends belong to the range: rows 5 to 9 are 5 lines.
    unannounced_ += last - first + 1;
    if (!pause_.isActive())
        announce();
}

void NewLinesAnnouncement::announce()
{
    if (!log_.hasFocus())
        unannounced_ = 0;
    // After a pause without new lines the timer stays stopped, so the next line is spoken at once.
    if (unannounced_ == 0)
        return;
    const QAbstractItemModel *model = log_.model();
    const QString newest = model->index(model->rowCount() - 1, 0).data().toString();
    announcer_.say(text(std::exchange(unannounced_, 0), newest));
    pause_.start();
}
