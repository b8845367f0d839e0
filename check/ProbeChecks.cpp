// SPDX-License-Identifier: MIT
// The checks that need no running game: the reads, the settings and the game list.
#include "Checks.h"
#include "GameListShape.h"

#include <QSet>

#include <span>

using kaleidon::Controller;

namespace {

const QString aValueOrControllerError = QStringLiteral("a value, or a failure with ControllerError");

// A text getter by member pointer, so that checkReads can loop over a table instead of naming each
// call. The name is what reports show, with "()" added.
struct TextRead
{
    const char *name;
    QString (Controller::*read)() const;
};

const TextRead textReads[] = {
    {"RomPath", &Controller::RomPath},     {"NvramPath", &Controller::NvramPath},
    {"SamplePath", &Controller::SamplePath}, {"ConfigPath", &Controller::ConfigPath},
    {"ImagePath", &Controller::ImagePath},
};

// A setting's getter and setter side by side. The table drives both checkReads, which uses only
// the getter, and roundTrip, which builds the call texts from name: "BorderX" gives "BorderX()"
// and "SetBorderX(255)".
struct Setting
{
    const char *name;
    qint32 (Controller::*read)() const;
    void (Controller::*write)(qint32);
    bool yesNo;  // any non-zero reads as non-zero; else the value itself reads back
};

const Setting settings[] = {
    {"KeyboardEnabled", &Controller::KeyboardEnabled, &Controller::SetKeyboardEnabled, true},
    {"TitleShown", &Controller::TitleShown, &Controller::SetTitleShown, true},
    {"DmdOnly", &Controller::DmdOnly, &Controller::SetDmdOnly, true},
    {"DoubleSized", &Controller::DoubleSized, &Controller::SetDoubleSized, true},
    {"BorderX", &Controller::BorderX, &Controller::SetBorderX, false},
    {"BorderY", &Controller::BorderY, &Controller::SetBorderY, false},
    {"WindowX", &Controller::WindowX, &Controller::SetWindowX, false},
    {"WindowY", &Controller::WindowY, &Controller::SetWindowY, false},
};

// A zero follows each non-zero value, so that a write that is ignored shows. Were 2 written right
// after 1, a controller that dropped it would still read back non-zero and pass; after 0 it reads
// 0 and fails.
const qint32 yesNoValues[] = {1, 0, 2, 0, -1, 0};
// Each value differs from the one before it, so a dropped write reads back the earlier value: with
// 255 ignored, the read gives 1.
const qint32 numberValues[] = {-32768, -1, 0, 1, 255, 32767};

// Counts an answer; a stray throw fails the case, a ControllerError is the contract's own way to fail.
void judgeRead(CaseResult &result, const std::optional<CallFailure> &failure, int &refused)
{
    if (!failure)
        return;
    if (failure->stray) {
        result.fail(aValueOrControllerError, failure->finding());
        return;
    }
    // Noted and counted, but the case does not fail. Only checkReads shows the count, in its first
    // note.
    ++refused;
    result.notes << failure->finding();
}

// Writes each value and reads it back, then puts the controller's own value back.
void roundTrip(Probe &probe, CaseResult &result, const Setting &setting)
{
    Controller &controller = probe.controller();
    const QString name = QString::fromLatin1(setting.name);
    const QString readCall = name + QStringLiteral("()");
    // Read before anything is written: without the original value there would be nothing to put
    // back, so a failure here returns with the setting untouched.
    const auto original = probe.call(readCall, [&] { return (controller.*setting.read)(); });
    if (!original.ok()) {
        result.fail(QStringLiteral("each setting can be read"), original.failure->finding());
        return;
    }
    const auto writeCall = [&](qint32 value) { return QStringLiteral("Set%1(%2)").arg(name).arg(value); };
    const auto write = [&](qint32 value) {
        return probe.call(writeCall(value), [&] { (controller.*setting.write)(value); });
    };
    const auto values = setting.yesNo ? std::span<const qint32>(yesNoValues) : std::span<const qint32>(numberValues);
    for (const qint32 value : values) {
        const auto written = write(value);
        if (!written.ok()) {
            if (written.failure->stray)
                result.fail(QStringLiteral("a write returns, or fails with ControllerError"),
                            written.failure->finding());
            else
                result.notes << written.failure->finding();
            // A write that failed says nothing about what a read should give, so the read is
            // skipped and the next value tried.
            continue;
        }
        const auto back = probe.call(readCall, [&] { return (controller.*setting.read)(); });
        // With yesNo, 2 written and 1 read back agree, as both are non-zero; a numeric setting
        // fails on the same pair. When the read failed, back.value is just the default, which is
        // why back.ok() is tested before same.
        const bool same = setting.yesNo ? (back.value != 0) == (value != 0) : back.value == value;
        if (!back.ok())
            result.fail(QStringLiteral("each setting can be read"), back.failure->finding());
        else if (!same)
            result.fail(setting.yesNo ? QStringLiteral("a yes/no setting reads back as written (any non-zero as non-zero)")
                                      : QStringLiteral("a numeric setting reads back the value written"),
                        QStringLiteral("%1, then %2 gave %3").arg(writeCall(value), readCall).arg(back.value));
    }
    // Reached after refused writes and mismatches too, since neither leaves the loop. Its own
    // outcome is not looked at.
    write(original.value);
}

// Asked again with nothing between, the list names the same games: the bench fills its selector
// from one answer and the check runs the games of another. The bench sorts the names, so an order
// of their own (a hash's, say) is told, not failed.
void compareSecondList(Probe &probe, CaseResult &result, const QStringList &first)
{
    const auto again = probe.call(QStringLiteral("GameList(\"\")"), [&] { return probe.controller().GameList(QString()); });
    if (!again.ok()) {
        result.fail(QStringLiteral("GameList(\"\") answers again as it answered first"),
                    QStringLiteral("the second time: ") + again.failure->finding());
        return;
    }
    const QStringList second = readGameList(again.value).names;
    // QStringList equality takes order into account, so only lists that differ in content or order
    // go on.
    if (second == first)
        return;
    const auto missing = [](const QStringList &from, const QStringList &in) {
        QStringList names;
        for (const QString &name : from)
            if (!in.contains(name))
                names << QLatin1Char('"') + name + QLatin1Char('"');
        return names.join(QStringLiteral(", "));
    };
    const QString gone = missing(first, second), added = missing(second, first);
    // The sizes are compared because contains() does not see repeats: a, a, b against a, b has
    // nothing missing either way, but 3 names against 2 is a different list and fails below.
    if (gone.isEmpty() && added.isEmpty() && first.size() == second.size()) {
        result.notes << QStringLiteral("asked again, GameList(\"\") listed the same games in another order: %1")
                            .arg(second.join(QStringLiteral(", ")));
        return;
    }
    result.fail(QStringLiteral("GameList(\"\") lists the same games each time it is asked, nothing having changed"),
                QStringLiteral("asked again right after, it listed %1 game(s)%2%3")
                    .arg(second.size())
                    .arg(gone.isEmpty() ? QString() : QStringLiteral(", without ") + gone)
                    .arg(added.isEmpty() ? QString() : QStringLiteral(", with ") + added));
}

}  // namespace

// Tells the sink the name first, so that the calls made for the case come after caseBegins. Only
// the name is filled in here.
CaseResult beginCase(GroupSink &sink, const QString &name)
{
    sink.caseBegins(name);
    CaseResult result;
    result.name = name;
    return result;
}

void checkReads(Probe &probe, CaseResult &result)
{
    Controller &controller = probe.controller();
    int calls = 0, refused = 0;
    // body is generic because the getters return different types, QString and qint32 among them;
    // only the failure is kept. A failure does not stop the reads that follow.
    const auto read = [&](const char *name, auto body) {
        judgeRead(result, probe.call(QString::fromLatin1(name) + QStringLiteral("()"), body).failure, refused);
        ++calls;
    };
    for (const TextRead &text : textReads)
        read(text.name, [&] { return (controller.*text.read)(); });
    read("ButtonNumbering", [&] { return controller.ButtonNumbering(); });
    for (const Setting &setting : settings)
        read(setting.name, [&] { return (controller.*setting.read)(); });
    // Goes in front of the failure notes, once the totals are known. The tables give 5 texts and 8
    // settings, with ButtonNumbering 14 reads.
    result.notes.prepend(QStringLiteral("%1 reads, %2 failed with ControllerError").arg(calls).arg(refused));
}

void checkSettings(Probe &probe, CaseResult &result)
{
    for (const Setting &setting : settings)
        roundTrip(probe, result, setting);
    result.notes.prepend(QStringLiteral("%1 settings written and read back; each put back as it was")
                             .arg(std::size(settings)));
}

void checkGameList(Probe &probe, CaseResult &result)
{
    const auto answer = probe.call(QStringLiteral("GameList(\"\")"), [&] { return probe.controller().GameList(QString()); });
    const QString shape = QStringLiteral("an invalid value, a text, or a list of texts");
    if (!answer.ok()) {
        result.fail(shape, answer.failure->finding());
        return;
    }
    const GameListShape reading = readGameList(answer.value);
    for (const QString &violation : reading.violations)
        result.fail(shape, violation);
    QSet<QString> seen;
    for (qsizetype index = 0; index < reading.names.size(); ++index) {
        const QString &name = reading.names.at(index);
        // Positions count from 1 in the text. Repeated empty names are each reported as empty,
        // never as listed twice, as this test comes first.
        if (name.isEmpty())
            result.fail(QStringLiteral("every name is non-empty"), QStringLiteral("name %1 is empty").arg(index + 1));
        else if (seen.contains(name))
            result.fail(QStringLiteral("every name is unique"), QStringLiteral("\"%1\" is listed twice").arg(name));
        seen.insert(name);
    }
    compareSecondList(probe, result, reading.names);
    result.notes << (reading.names.isEmpty() ? QStringLiteral("no games")
                                             : QStringLiteral("%1 games: %2").arg(reading.names.size())
                                                   .arg(reading.names.join(QStringLiteral(", "))));
}
