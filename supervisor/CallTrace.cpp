// SPDX-License-Identifier: MIT
#include "CallTrace.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cerrno>
#include <cstring>

namespace {

QString readableValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString)
        return QStringLiteral("[%1 items]").arg(value.toList().size());
    return value.toString();
}

QString readableCall(const QString &name, const QVariantList &arguments)
{
    QStringList shown;
    for (const QVariant &argument : arguments)
        shown << readableValue(argument);
    return name + QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QJsonObject jsonEvent(const TracedEvent &event)
{
    return {{QStringLiteral("event"), event.name},
            {QStringLiteral("args"), QJsonArray::fromVariantList(event.arguments)}};
}

}  // namespace

QString TraceEntry::readable() const
{
    if (!isCall()) {
        const QString first = readableCall(firstEvent.name, firstEvent.arguments);
        if (eventCount == 1)
            return QStringLiteral("1 event: %1").arg(first);
        return QStringLiteral("%1 events: %2 ... %3")
            .arg(eventCount)
            .arg(first, readableCall(lastEvent.name, lastEvent.arguments));
    }
    const QString call = readableCall(operation, arguments);
    if (failureCode)
        return QStringLiteral("%1 failed: %2").arg(call, failureDescription);
    if (result.isValid())
        return QStringLiteral("%1 returned %2").arg(call, readableValue(result));
    return call;
}

QByteArray TraceEntry::json() const
{
    QJsonObject line{{QStringLiteral("seq"), qint64(sequence)},
                     {QStringLiteral("t_us"), qint64(at.count())},
                     {QStringLiteral("thread"), thread}};
    if (isCall()) {
        line.insert(QStringLiteral("op"), operation);
        line.insert(QStringLiteral("args"), QJsonArray::fromVariantList(arguments));
        if (failureCode) {
            line.insert(QStringLiteral("failure"), QJsonObject{{QStringLiteral("code"), *failureCode},
                                                               {QStringLiteral("description"), failureDescription}});
        } else {
            line.insert(QStringLiteral("result"), QJsonValue::fromVariant(result));
        }
        line.insert(QStringLiteral("duration_us"), qint64(duration.count()));
    } else {
        line.insert(QStringLiteral("events"), eventCount);
        line.insert(QStringLiteral("first"), jsonEvent(firstEvent));
        line.insert(QStringLiteral("last"), jsonEvent(lastEvent));
    }
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

CallTrace::CallTrace() = default;

CallTrace::~CallTrace()
{
    if (file_ && ownsFile_)
        std::fclose(file_);
}

bool CallTrace::writeTo(const QString &path, QString *error)
{
    const std::lock_guard lock(mutex_);
    if (path == QLatin1String("-")) {
        file_ = stderr;
        ownsFile_ = false;
        return true;
    }
    file_ = std::fopen(QFile::encodeName(path).constData(), "w");
    ownsFile_ = file_ != nullptr;
    if (!file_)
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return file_ != nullptr;
}

std::chrono::microseconds CallTrace::now() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
}

void CallTrace::add(TraceEntry entry)
{
    const std::lock_guard lock(mutex_);
    entry.sequence = nextSequence_++;
    if (file_) {
        // Flushed line by line: a controller that takes the bench down with it loses none.
        const QByteArray line = entry.json() + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), file_);
        std::fflush(file_);
    }
    ring_.push_back(std::move(entry));
    if (ring_.size() > ringSize)
        ring_.pop_front();
}

QList<TraceEntry> CallTrace::last(int count) const
{
    const std::lock_guard lock(mutex_);
    QList<TraceEntry> entries;
    const std::size_t from = ring_.size() > std::size_t(count) ? ring_.size() - std::size_t(count) : 0;
    for (std::size_t i = from; i < ring_.size(); ++i)
        entries << ring_[i];
    return entries;
}

QString traceThreadName()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        return QStringLiteral("main");
    return QString::number(quintptr(QThread::currentThreadId()), 16);
}
