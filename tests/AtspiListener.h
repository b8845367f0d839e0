// SPDX-License-Identifier: MIT
// A listener on the desktop's accessibility bus, as a screen reader listens (atspi_listener.py),
// for tests that run on a private session bus: what it heard, signal by signal.
#pragma once

#include <QProcess>
#include <QStringList>

class AtspiListener
{
public:
    // One signal as the listener heard it: its type ("object:children-changed:add",
    // "notification"), the source's name and the child's, or the notification's text.
    struct Heard
    {
        QString type;
        QString source;
        QString name;
    };

    ~AtspiListener()
    {
        listener_.kill();
        listener_.waitForFinished();
    }

    // Starts listening. An empty text when it listens; otherwise why it cannot, starting with
    // "missing" when the test machine lacks the listener's library.
    QString start()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return QStringLiteral("no session bus: run this test under dbus-run-session");
        listener_.setProgram(QStringLiteral(KALEIDON_ATSPI_LISTENER));
        listener_.start();
        if (!listener_.waitForStarted())
            return QStringLiteral("missing: ") + listener_.errorString();
        while (!heard_.contains('\n') && listener_.waitForReadyRead(20000))
            heard_ += listener_.readAllStandardOutput();
        const QByteArray first = heard_.left(heard_.indexOf('\n'));
        if (first == "ready") {
            heard_.remove(0, first.size() + 1);
            return QString();
        }
        // The listener could not reach the accessibility bus (the library may end it outright).
        listener_.waitForFinished();
        const QByteArray why = first.isEmpty() ? listener_.readAllStandardError().trimmed() : first;
        return QString::fromUtf8(why);
    }

    // What was heard since the last call: every signal, or those of type alone.
    QList<Heard> take(const QString &type = QString())
    {
        heard_ += listener_.readAllStandardOutput();
        QList<Heard> heard;
        qsizetype end;
        while ((end = heard_.indexOf('\n')) >= 0) {
            const QStringList fields = QString::fromUtf8(heard_.left(end)).split(QLatin1Char('\t'));
            heard_.remove(0, end + 1);
            if (fields.size() == 4 && (type.isEmpty() || fields[0] == type))
                heard.append({fields[0], fields[2], fields[3]});
        }
        return heard;
    }

    // The listener's process: its readyReadStandardOutput() says that more was heard.
    const QProcess &process() const { return listener_; }

private:
    QProcess listener_;
    QByteArray heard_;
};
