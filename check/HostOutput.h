// SPDX-License-Identifier: MIT
// What a controller's host writes on its standard output and error, kept in files of its own so
// that a report can say which case it came from, and so that a chatty controller never blocks on
// a full pipe while this program waits for a reply.
#pragma once

#include "IsolatedController.h"

#include <QString>
#include <QTemporaryFile>

class HostOutput
{
public:
    HostOutput();

    // Sends the host's two streams to this object's files.
    void routeInto(IsolationOptions &options) const;

    struct Taken
    {
        QString output, errors;
    };
    // What the host wrote since the last take; passed on to this program's standard error as well,
    // where the controller's messages have always gone.
    Taken take();

private:
    QString takeFrom(QTemporaryFile &file, qint64 &offset);

    QTemporaryFile output_, errors_;
    qint64 outputAt_ = 0, errorsAt_ = 0;
};
