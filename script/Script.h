// SPDX-License-Identifier: MIT
// A script: the steps a user takes with a controller, as JSON lines, with no times in it.
//
// The first line is the header, every other line one step; steps are numbered from 1 in the
// order of their lines. The format is versioned by the header's "kaleidonScript" field and kept
// as stable as the controller SDK: a reader of version 1 reads every version-1 script.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace script {

inline constexpr int formatVersion = 1;

struct Header
{
    QString programId = QStringLiteral("Kaleidon.Controller");
    QString game;                   // the game the script plays, selected before step 1; empty: none
    QList<qint32> ignoredSolenoids; // changes of these are not recorded (free-running flashers)
    int settleMs = 200;             // a step lasts until no event has come for this long...
    int settleLimitMs = 2000;       // ...but no longer than this
};

struct Step
{
    enum Kind { Select, Start, Stop, Pause, Resume, SetSwitch, ReadSwitch, Setting, ReadMech, Wait, WaitQuiet, Restart };
    Kind kind = Start;
    QString text;        // Select: the game ("" for none); Setting: an InfoLine's text
    QString setting;     // Setting: the contract's name of the setting, "BorderX"
    qint32 number = 0;   // SetSwitch, ReadSwitch: the switch; ReadMech: the mech; Setting: the value
    bool closed = false; // SetSwitch
    int ms = 0;          // Wait: how long; WaitQuiet: how long without an event
    int limitMs = 0;     // WaitQuiet: how long at most
    qint32 mechanics = 0; // Start: MechanicsHandling, as the window's Start writes it
    // Set: the step does not wait for quiet; the next one follows this long after it began, and
    // what the two cause counts with the next one. A person who acts again before the controller
    // has gone quiet (a quick click, two buttons at once) left no quiet between the two to wait
    // for, and a press held for less than that is played held as long.
    std::optional<int> nextAfterMs;

    // For people: "switch 12 closed", "select \"Comet Run\"", "wait until quiet for 300 ms".
    QString describe() const;
    bool operator==(const Step &) const = default;
};

struct Script
{
    Header header;
    QList<Step> steps;
};

// The settings a Setting step may write: the contract's writable numbers and flags, and InfoLine.
const QList<QString> &settingNames();

struct ParseResult
{
    std::optional<Script> script;
    QString error;  // when no script: "line 3: ..."
};

ParseResult parse(const QByteArray &text);
QByteArray toJsonLines(const Script &script);
QByteArray headerLine(const Header &header);
QByteArray stepLine(const Step &step);

// One JSON object on a line, its fields in the order given: people read the kind of line first.
using JsonFields = QList<std::pair<QString, QJsonValue>>;
QByteArray jsonLine(const JsonFields &fields);

}  // namespace script
