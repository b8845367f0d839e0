// SPDX-License-Identifier: MIT
#include "CallSequence.h"

#include <array>

using kaleidon::Controller;

namespace {

// A small, fast generator with a fixed definition (splitmix64), so that a seed draws the same
// sequences on every platform and standard library.
class Draw
{
public:
    // Any seed will do, 0 included, since next() adds to the state before it mixes.
    explicit Draw(quint64 seed) : state_(seed) {}
    quint64 next()
    {
        // Unsigned arithmetic wraps by definition, and adding an odd constant visits all 2^64
        // states before one comes back. Only this sum is kept; the mixing below shapes the
        // returned number and never feeds back into the state.
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must be above zero: zero would divide by zero.
    int below(int bound) { return int(next() % quint64(bound)); }
    template <typename T, std::size_t N>
    T pick(const std::array<T, N> &from) { return from[std::size_t(below(int(N)))]; }

private:
    quint64 state_;
};

// How often each action is drawn, out of their sum: the run state changes often enough for the
// sequences to reach every state, and the switches and settings get the most calls.
struct Weighted
{
    Action action;
    int weight;
};
// The weights add up to 96, so Start comes up in about 9 of 96 draws. Changing a weight or the
// order of the entries changes the sequence that a given seed draws.
constexpr Weighted weights[] = {
    {Action::SelectGame, 7}, {Action::Start, 9},   {Action::Stop, 6},         {Action::Pause, 6},
    {Action::Resume, 6},     {Action::SetSwitch, 14}, {Action::GetSwitch, 14}, {Action::WriteSetting, 10},
    {Action::ReadSetting, 10}, {Action::MechValue, 4}, {Action::CheckRomSet, 3}, {Action::GameList, 2},
    {Action::ReadPath, 3},   {Action::SetInfoLine, 2},
};

Action drawAction(Draw &draw)
{
    int total = 0;
    for (const Weighted &entry : weights)
        total += entry.weight;
    // One draw picks a point on the line of all weights laid end to end. With at = 20, SelectGame
    // takes off 7 and Start 9, which leaves 4; that is below the 6 of Stop, so Stop is drawn.
    int at = draw.below(total);
    for (const Weighted &entry : weights) {
        if (at < entry.weight)
            return entry.action;
        at -= entry.weight;
    }
    // Not reached: the point is below the total, so some entry above has taken it.
    return Action::Start;
}

constexpr std::array<qint32, 10> switchCandidates = {1, 5, 6, 7, 8, -1, -2, -3, 37, 1000};
constexpr std::array<qint32, 7> settingValues = {0, 1, 2, -1, 255, 32767, -32768};
constexpr std::array<qint32, 4> mechNumbers = {0, 1, 2, -1};
// Must stay at least 1, because drawSequence() writes to games[0] and draws slots below this
// number.
constexpr int poolSize = 3;

// For ReadPath the slot is an index into this table and not into a pool, so reordering the names
// changes what a recorded slot means.
const char *const pathReads[] = {"RomPath", "NvramPath", "SamplePath", "ConfigPath", "ImagePath", "ButtonNumbering"};

}  // namespace

const QList<SettingMember> &settingMembers()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Sequences store indices into this list, so its order is part of what a seed means.
    static const QList<SettingMember> members = {
        {"KeyboardEnabled", &Controller::KeyboardEnabled, &Controller::SetKeyboardEnabled, true},
        {"TitleShown", &Controller::TitleShown, &Controller::SetTitleShown, true},
        {"DmdOnly", &Controller::DmdOnly, &Controller::SetDmdOnly, true},
        {"DoubleSized", &Controller::DoubleSized, &Controller::SetDoubleSized, true},
        {"BorderX", &Controller::BorderX, &Controller::SetBorderX, false},
        {"BorderY", &Controller::BorderY, &Controller::SetBorderY, false},
        {"WindowX", &Controller::WindowX, &Controller::SetWindowX, false},
        {"WindowY", &Controller::WindowY, &Controller::SetWindowY, false},
    };
    return members;
}

QString CallSequence::callText(const Step &step) const
{
    // Runs only for the two setting actions. A slot outside the pool falls back to index 0,
    // KeyboardEnabled, but an index stored in the pool must itself lie within settingMembers().
    const auto setting = [&] { return QString::fromLatin1(settingMembers().at(settings.value(step.slot)).name); };
    switch (step.action) {
    case Action::SelectGame:
        return QStringLiteral("SetSelectedGame(\"%1\")").arg(games.value(step.slot));
    case Action::Start:
        return QStringLiteral("StartEmulation(0, 99)");
    case Action::Stop:
        return QStringLiteral("StopEmulation()");
    case Action::Pause:
        return QStringLiteral("SetPaused(1)");
    case Action::Resume:
        return QStringLiteral("SetPaused(0)");
    case Action::SetSwitch:
        return QStringLiteral("SetSwitch(%1, %2)").arg(switches.value(step.slot)).arg(step.value);
    case Action::GetSwitch:
        return QStringLiteral("GetSwitch(%1)").arg(switches.value(step.slot));
    case Action::WriteSetting:
        return QStringLiteral("Set%1(%2)").arg(setting()).arg(step.value);
    case Action::ReadSetting:
        return setting() + QStringLiteral("()");
    case Action::MechValue:
        return QStringLiteral("MechValue(%1)").arg(step.value);
    case Action::CheckRomSet:
        return QStringLiteral("CheckRomSet(0, 0)");
    case Action::GameList:
        return QStringLiteral("GameList(\"\")");
    case Action::ReadPath:
        // The remainder keeps the slot within the table: 7 reads entry 1, NvramPath.
        return QString::fromLatin1(pathReads[std::size_t(step.slot) % std::size(pathReads)]) + QStringLiteral("()");
    case Action::SetInfoLine:
        return QStringLiteral("SetInfoLine(\"Just a text\")");
    }
    return {};
}

QStringList CallSequence::lines() const
{
    QStringList lines;
    for (qsizetype i = 0; i < steps.size(); ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(callText(steps.at(i)));
    return lines;
}

CallSequence drawSequence(quint64 seed, quint64 index, int steps, const SequenceSource &source)
{
    // The start depends on seed and index alone, so a sequence can be drawn without drawing those
    // before it. The multiplier is odd, so under one seed two different indexes never start from
    // the same state.
    Draw draw(seed ^ (index * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull));
    draw.next();
    CallSequence sequence;
    QStringList games = source.listedGames;
    // Also keeps the list from being empty, which below() needs; with no listed games, each pool
    // entry is this name.
    games << QStringLiteral("No Such Game");
    // The order of the draws is part of the result: adding, removing or swapping one shifts all
    // that follow. Entries may repeat within a pool.
    for (int i = 0; i < poolSize; ++i) {
        sequence.switches << draw.pick(switchCandidates);
        sequence.games << games.at(draw.below(int(games.size())));
        sequence.settings << draw.below(int(settingMembers().size()));
    }
    // Most sequences start where the bench starts: a listed game picked.
    if (!source.listedGames.isEmpty() && draw.below(4) != 0)
        sequence.games[0] = source.listedGames.at(draw.below(int(source.listedGames.size())));
    for (int i = 0; i < steps; ++i) {
        Step step;
        step.action = drawAction(draw);
        // Drawn for each action, even one that ignores it, such as Start. Two steps that differ
        // only in an unused slot still compare as different.
        step.slot = draw.below(poolSize);
        switch (step.action) {
        case Action::SetSwitch:
            step.value = draw.below(2);
            break;
        case Action::WriteSetting:
            step.value = draw.pick(settingValues);
            break;
        case Action::MechValue:
            step.value = draw.pick(mechNumbers);
            break;
        case Action::ReadPath:
            // Replaces the pool slot drawn above, since there are more path calls than pool
            // entries.
            step.slot = draw.below(int(std::size(pathReads)));
            break;
        default:
            break;
        }
        sequence.steps << step;
    }
    return sequence;
}
