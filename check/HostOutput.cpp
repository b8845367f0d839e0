// SPDX-License-Identifier: MIT
#include "HostOutput.h"

#include <cstdio>

HostOutput::HostOutput()
{
    output_.open();
    errors_.open();
}

void HostOutput::routeInto(IsolationOptions &options) const
{
    if (output_.isOpen() && errors_.isOpen()) {
        options.outputFile = output_.fileName();
        options.errorFile = errors_.fileName();
    }
}

HostOutput::Taken HostOutput::take()
{
    Taken taken{takeFrom(output_, outputAt_), takeFrom(errors_, errorsAt_)};
    return taken;
}

QString HostOutput::takeFrom(QTemporaryFile &file, qint64 &offset)
{
    if (!file.isOpen() || !file.seek(offset))
        return {};
    const QByteArray bytes = file.readAll();
    offset += bytes.size();
    if (!bytes.isEmpty()) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    return QString::fromLocal8Bit(bytes);
}
