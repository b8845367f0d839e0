// SPDX-License-Identifier: MIT
#include "Operation.h"

#include <kaleidon/Controller.h>

#include <array>

namespace {

using Invoke = QVariant (*)(kaleidon::Controller &, const QVariantList &);

// A row's index in the table is its operation's value, so a lookup by operation is a plain array
// access and only a lookup by name has to scan. The rows are compile-time constants, which works
// because their lambdas capture nothing and so convert to function pointers.
struct OperationInfo
{
    // Repeats the row's own index. inEnumOrder() compares the two, and operationNamed() returns
    // it.
    Operation operation;
    // Read as Latin-1 in both directions, so what operationName() gives is found again by
    // operationNamed().
    const char *name;
    // Takes the whole list so that members with different parameters fit one pointer type: the row
    // picks its arguments by position and wraps the result.
    Invoke invoke;
};

// An index past the end gives an invalid QVariant, which converts to 0, so a short list is not
// refused: StartEmulation with the list {5} is called as StartEmulation(5, 0). A text that is no
// number also becomes 0.
qint32 number(const QVariantList &arguments, int index) { return arguments.value(index).toInt(); }
// A missing argument becomes an empty text, and a number its digits: 7 arrives as "7".
QString text(const QVariantList &arguments, int index) { return arguments.value(index).toString(); }
// The invalid QVariant of a void member, distinct from a getter's 0, which is a valid QVariant
// holding 0.
QVariant none() { return {}; }

using C = kaleidon::Controller;
using A = QVariantList;

// In the order of the enum: checked at compile time below.
constexpr std::array<OperationInfo, operationCount> operations{{
    {Operation::StartEmulation, "StartEmulation", [](C &c, const A &a) { c.StartEmulation(number(a, 0), number(a, 1)); return none(); }},
    {Operation::StopEmulation, "StopEmulation", [](C &c, const A &) { c.StopEmulation(); return none(); }},
    {Operation::ShowOptionsDialog, "ShowOptionsDialog", [](C &c, const A &a) { c.ShowOptionsDialog(number(a, 0)); return none(); }},
    {Operation::ShowAboutDialog, "ShowAboutDialog", [](C &c, const A &a) { c.ShowAboutDialog(number(a, 0)); return none(); }},
    {Operation::GetSwitch, "GetSwitch", [](C &c, const A &a) { return QVariant(c.GetSwitch(number(a, 0))); }},
    {Operation::SetSwitch, "SetSwitch", [](C &c, const A &a) { c.SetSwitch(number(a, 0), number(a, 1)); return none(); }},
    {Operation::RomPath, "RomPath", [](C &c, const A &) { return QVariant(c.RomPath()); }},
    {Operation::NvramPath, "NvramPath", [](C &c, const A &) { return QVariant(c.NvramPath()); }},
    {Operation::SamplePath, "SamplePath", [](C &c, const A &) { return QVariant(c.SamplePath()); }},
    {Operation::ConfigPath, "ConfigPath", [](C &c, const A &) { return QVariant(c.ConfigPath()); }},
    {Operation::ButtonNumbering, "ButtonNumbering", [](C &c, const A &) { return QVariant(c.ButtonNumbering()); }},
    {Operation::SetSelectedGame, "SetSelectedGame", [](C &c, const A &a) { c.SetSelectedGame(text(a, 0)); return none(); }},
    {Operation::KeyboardEnabled, "KeyboardEnabled", [](C &c, const A &) { return QVariant(c.KeyboardEnabled()); }},
    {Operation::SetKeyboardEnabled, "SetKeyboardEnabled", [](C &c, const A &a) { c.SetKeyboardEnabled(number(a, 0)); return none(); }},
    {Operation::TitleShown, "TitleShown", [](C &c, const A &) { return QVariant(c.TitleShown()); }},
    {Operation::SetTitleShown, "SetTitleShown", [](C &c, const A &a) { c.SetTitleShown(number(a, 0)); return none(); }},
    {Operation::SetPaused, "SetPaused", [](C &c, const A &a) { c.SetPaused(number(a, 0)); return none(); }},
    {Operation::GameList, "GameList", [](C &c, const A &a) { return c.GameList(text(a, 0)); }},
    {Operation::CheckRomSet, "CheckRomSet", [](C &c, const A &a) { return QVariant(c.CheckRomSet(number(a, 0), number(a, 1))); }},
    {Operation::SetMechanicsHandling, "SetMechanicsHandling", [](C &c, const A &a) { c.SetMechanicsHandling(number(a, 0)); return none(); }},
    {Operation::DmdOnly, "DmdOnly", [](C &c, const A &) { return QVariant(c.DmdOnly()); }},
    {Operation::SetDmdOnly, "SetDmdOnly", [](C &c, const A &a) { c.SetDmdOnly(number(a, 0)); return none(); }},
    {Operation::SetInfoLine, "SetInfoLine", [](C &c, const A &a) { c.SetInfoLine(text(a, 0)); return none(); }},
    {Operation::MechValue, "MechValue", [](C &c, const A &a) { return QVariant(c.MechValue(number(a, 0))); }},
    {Operation::SetFrameShown, "SetFrameShown", [](C &c, const A &a) { c.SetFrameShown(number(a, 0)); return none(); }},
    {Operation::BorderX, "BorderX", [](C &c, const A &) { return QVariant(c.BorderX()); }},
    {Operation::SetBorderX, "SetBorderX", [](C &c, const A &a) { c.SetBorderX(number(a, 0)); return none(); }},
    {Operation::BorderY, "BorderY", [](C &c, const A &) { return QVariant(c.BorderY()); }},
    {Operation::SetBorderY, "SetBorderY", [](C &c, const A &a) { c.SetBorderY(number(a, 0)); return none(); }},
    {Operation::WindowX, "WindowX", [](C &c, const A &) { return QVariant(c.WindowX()); }},
    {Operation::SetWindowX, "SetWindowX", [](C &c, const A &a) { c.SetWindowX(number(a, 0)); return none(); }},
    {Operation::WindowY, "WindowY", [](C &c, const A &) { return QVariant(c.WindowY()); }},
    {Operation::SetWindowY, "SetWindowY", [](C &c, const A &a) { c.SetWindowY(number(a, 0)); return none(); }},
    {Operation::DoubleSized, "DoubleSized", [](C &c, const A &) { return QVariant(c.DoubleSized()); }},
    {Operation::SetDoubleSized, "SetDoubleSized", [](C &c, const A &a) { c.SetDoubleSized(number(a, 0)); return none(); }},
    {Operation::ShowPathsDialog, "ShowPathsDialog", [](C &c, const A &a) { c.ShowPathsDialog(number(a, 0)); return none(); }},
    {Operation::ImagePath, "ImagePath", [](C &c, const A &) { return QVariant(c.ImagePath()); }},
}};

// A missing row is caught too: the array's unfilled last element is zeroed, so its operation reads
// as StartEmulation (0) and does not match index 36.
constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < operations.size(); ++i) {
        // With the rows of GetSwitch (4) and SetSwitch (5) exchanged, index 4 would hold 5 and the
        // check would fail there.
        if (std::size_t(operations[i].operation) != i)
            return false;
    }
    return true;
}
// Without this, a misplaced row would compile and invokeOperation() would quietly call another
// member. A new enumerator needs its row at the same position, and one added after ImagePath also
// needs operationCount to be derived from it.
static_assert(inEnumOrder(), "the operation table follows the enum");

}  // namespace

// The index is not checked, so an operation made from a raw number must have passed isOperation()
// first.
QString operationName(Operation operation)
{
    return QString::fromLatin1(operations[std::size_t(operation)].name);
}

// This list is kept by hand, and the compile-time check does not cover it: a new modal dialog has
// to be added here as well as to the table.
bool waitsForUser(Operation operation)
{
    return operation == Operation::ShowOptionsDialog || operation == Operation::ShowAboutDialog
           || operation == Operation::ShowPathsDialog;
}

// Takes the raw number so that it can be tested before it is cast to the enum. With 37 operations,
// 0 to 36 pass and 37 does not; the type is unsigned, so there is no lower bound to test.
bool isOperation(quint16 value)
{
    return value < operationCount;
}

std::optional<Operation> operationNamed(const QString &name)
{
    // An exact, case-sensitive comparison, row by row: "getswitch" does not find GetSwitch.
    for (const auto &entry : operations)
        if (name == QLatin1String(entry.name))
            return entry.operation;
    return std::nullopt;
}

// Like operationName(), this needs a valid operation. Nothing is caught here, so whatever the
// controller's member throws reaches the caller.
QVariant invokeOperation(kaleidon::Controller &controller, Operation operation, const QVariantList &arguments)
{
    return operations[std::size_t(operation)].invoke(controller, arguments);
}
