// SPDX-License-Identifier: MIT
// A random sequence of calls to a controller, as --explore draws it: each step an action on values
// from the sequence's own small pools (switch numbers, games, settings), so that the calls that
// belong together share their values and shrink together.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <kaleidon/Controller.h>

enum class Action {
    SelectGame,  // SetSelectedGame(games[slot])
    Start,       // StartEmulation(0, 99)
    Stop,        // StopEmulation()
    Pause,       // SetPaused(1)
    Resume,      // SetPaused(0)
    SetSwitch,   // SetSwitch(switches[slot], value)
    GetSwitch,   // GetSwitch(switches[slot])
    WriteSetting,  // Set<settings[slot]>(value)
    ReadSetting,   // <settings[slot]>()
    MechValue,   // MechValue(value)
    CheckRomSet, // CheckRomSet(0, 0)
    GameList,    // GameList("")
    ReadPath,    // RomPath() .. ImagePath(), ButtonNumbering(): the slot-th
    SetInfoLine, // SetInfoLine("Just a text")
};

struct Step
{
    Action action = Action::Start;
    int slot = 0;      // into the sequence's pool for the action
    qint32 value = 0;  // the switch state, setting value or mechanism number

    bool operator==(const Step &) const = default;
};

// A yes/no or numeric setting, as the model reads it back.
struct SettingMember
{
    const char *name;
    qint32 (kaleidon::Controller::*read)() const;
    void (kaleidon::Controller::*write)(qint32);
    bool yesNo;
};
const QList<SettingMember> &settingMembers();

struct CallSequence
{
    QList<qint32> switches;  // the pool of switch numbers
    QStringList games;       // the pool of game names
    QList<int> settings;     // the pool of settings, indices into settingMembers()
    QList<Step> steps;

    bool operator==(const CallSequence &) const = default;
    // The step as a readable call: "SetSwitch(37, 1)".
    QString callText(const Step &step) const;
    // One call a line, numbered from 1.
    QStringList lines() const;
};

// The pools' sources: the games the controller lists (an unknown name is added to them).
struct SequenceSource
{
    QStringList listedGames;
};

// The index-th sequence of the campaign seeded with seed: the same arguments give the same
// sequence, whatever ran before it and wherever it runs.
CallSequence drawSequence(quint64 seed, quint64 index, int steps, const SequenceSource &source);
