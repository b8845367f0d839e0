// SPDX-License-Identifier: MIT
#include "FakeController.h"

#include <QMutexLocker>

namespace {

// Stands in for a controller in tests, logging the calls made to it as text and answering from a
// map of named values. Calls go through record(), which logs, tells the observer and throws a
// failure set by failOn(); only if it returns does the caller read or change a value. Tests
// prepare answers with setValue(), and read the outcome with calls() and value(). The log, the
// values and the failures share one mutex, which record() releases before value() or setValue()
// takes it again.
QString describe(const QVariant &arg)
{
    if (arg.typeId() == QMetaType::QString)
        return QLatin1Char('"') + arg.toString() + QLatin1Char('"');
    return arg.toString();
}

}  // namespace

// The keys are the names the getters look up. A number left out here, such as DoubleSized, reads
// as 0 until it is set, and a text left out reads as empty.
FakeController::FakeController()
{
    // Plausible settings, so that a test only states what it cares about.
    values_ = {
        {QStringLiteral("RomPath"), QStringLiteral("/roms")},
        {QStringLiteral("ConfigPath"), QStringLiteral("/cfg")},
        {QStringLiteral("NvramPath"), QStringLiteral("/nvram")},
        {QStringLiteral("SamplePath"), QStringLiteral("/samples")},
        {QStringLiteral("ImagePath"), QStringLiteral("/images")},
        {QStringLiteral("BorderX"), 1}, {QStringLiteral("BorderY"), 2},
        {QStringLiteral("WindowX"), 30}, {QStringLiteral("WindowY"), 40},
        {QStringLiteral("ButtonNumbering"), 1},
    };
    // The names are not in alphabetical order, so a receiver that sorts them shows a different
    // order from the one it got.
    gameList_ = QStringList{QStringLiteral("beta"), QStringLiteral("Alpha")};
}

FakeController::~FakeController() = default;

QStringList FakeController::calls() const
{
    QMutexLocker lock(&mutex_);
    // A copy made under the lock, so that the caller can go through it while other threads add
    // calls.
    return *calls_;
}

QStringList FakeController::calls(const QStringList &names) const
{
    QStringList picked;
    for (const QString &call : calls()) {
        // Only the part before the first parenthesis is compared: "SetSwitch(5, 1)" is picked by
        // the name "SetSwitch", whatever its arguments.
        if (names.contains(call.section(QLatin1Char('('), 0, 0)))
            picked << call;
    }
    return picked;
}

void FakeController::clearCalls()
{
    QMutexLocker lock(&mutex_);
    calls_->clear();
}

void FakeController::setValue(const QString &name, const QVariant &value)
{
    QMutexLocker lock(&mutex_);
    values_.insert(name, value);
}

QVariant FakeController::value(const QString &name) const
{
    QMutexLocker lock(&mutex_);
    return values_.value(name);
}

void FakeController::failOn(const QString &name, qint32 code, const QString &description)
{
    QMutexLocker lock(&mutex_);
    // The name is the one record() gets, so setters need their prefix: "SetBorderX" makes the
    // setter throw, "BorderX" the getter. The failure stays for every later call of that name
    // until clearFailures(), and a second one for the same name replaces it.
    failures_.insert(name, kaleidon::ControllerError(code, description));
}

void FakeController::clearFailures()
{
    QMutexLocker lock(&mutex_);
    failures_.clear();
}

// Turns a call into one line of text, such as SetSwitch(5, 1) or SetSelectedGame("beta"). Texts
// are quoted, so that the text "5" and the number 5 differ in the log.
void FakeController::record(const QString &name, const QVariantList &args) const
{
    QStringList described;
    for (const QVariant &arg : args)
        described << describe(arg);
    const QString call = name + QLatin1Char('(') + described.join(QStringLiteral(", ")) + QLatin1Char(')');
    QMutexLocker lock(&mutex_);
    *calls_ << call;
    // The observer runs with the mutex held, on the calling thread, and before any failure is
    // thrown, so it hears of failing calls too.
    if (observer_)
        observer_(call);
    // Thrown after the call is logged, and before the calling method touches a value: a setter
    // that fails leaves the old value in place. The locker releases the mutex as the exception
    // leaves.
    const auto failure = failures_.constFind(name);
    if (failure != failures_.cend())
        throw *failure;
}

QString FakeController::readText(const QString &name) const
{
    record(name);
    return value(name).toString();
}

qint32 FakeController::readNumber(const QString &name) const
{
    record(name);
    return value(name).toInt();
}

void FakeController::write(const QString &name, const QVariant &newValue)
{
    // Logged under the setter's name but stored under the bare one, where the getter looks:
    // SetBorderX(5) stores 5 as "BorderX", and BorderX() then returns 5.
    record(QStringLiteral("Set") + name, {newValue});
    setValue(name, newValue);
}

// These five only leave their call in the log and change no value.
void FakeController::StartEmulation(qint32 first, qint32 second) { record(QStringLiteral("StartEmulation"), {first, second}); }
void FakeController::StopEmulation() { record(QStringLiteral("StopEmulation")); }
void FakeController::ShowOptionsDialog(qint32 argument) { record(QStringLiteral("ShowOptionsDialog"), {argument}); }
void FakeController::ShowAboutDialog(qint32 argument) { record(QStringLiteral("ShowAboutDialog"), {argument}); }
void FakeController::ShowPathsDialog(qint32 argument) { record(QStringLiteral("ShowPathsDialog"), {argument}); }

qint32 FakeController::GetSwitch(qint32 number)
{
    record(QStringLiteral("GetSwitch"), {number});
    // Each switch has its own key, number 12 being "Switch12", which SetSwitch() writes as well. A
    // switch never set reads as 0.
    return value(QStringLiteral("Switch%1").arg(number)).toInt();
}

void FakeController::SetSwitch(qint32 number, qint32 state)
{
    record(QStringLiteral("SetSwitch"), {number, state});
    setValue(QStringLiteral("Switch%1").arg(number), state);
}

QString FakeController::RomPath() const { return readText(QStringLiteral("RomPath")); }
QString FakeController::NvramPath() const { return readText(QStringLiteral("NvramPath")); }
QString FakeController::SamplePath() const { return readText(QStringLiteral("SamplePath")); }
QString FakeController::ConfigPath() const { return readText(QStringLiteral("ConfigPath")); }
QString FakeController::ImagePath() const { return readText(QStringLiteral("ImagePath")); }
qint32 FakeController::ButtonNumbering() const { return readNumber(QStringLiteral("ButtonNumbering")); }
// A test can read the stored name back with value("SelectedGame").
void FakeController::SetSelectedGame(const QString &name) { write(QStringLiteral("SelectedGame"), name); }
qint32 FakeController::KeyboardEnabled() const { return readNumber(QStringLiteral("KeyboardEnabled")); }
void FakeController::SetKeyboardEnabled(qint32 enabled) { write(QStringLiteral("KeyboardEnabled"), enabled); }
qint32 FakeController::TitleShown() const { return readNumber(QStringLiteral("TitleShown")); }
void FakeController::SetTitleShown(qint32 shown) { write(QStringLiteral("TitleShown"), shown); }
void FakeController::SetPaused(qint32 paused) { write(QStringLiteral("Paused"), paused); }

QVariant FakeController::GameList(const QString &filter)
{
    record(QStringLiteral("GameList"), {filter});
    // The filter shows only in the log; the list comes back whole whatever it is.
    return gameList_;
}

qint32 FakeController::CheckRomSet(qint32 first, qint32 second)
{
    record(QStringLiteral("CheckRomSet"), {first, second});
    // The answer does not depend on the arguments: it is what a test stored with
    // setValue("CheckRomSet", ...), or else 0.
    return value(QStringLiteral("CheckRomSet")).toInt();
}

void FakeController::SetMechanicsHandling(qint32 mode) { write(QStringLiteral("MechanicsHandling"), mode); }
qint32 FakeController::DmdOnly() const { return readNumber(QStringLiteral("DmdOnly")); }
void FakeController::SetDmdOnly(qint32 only) { write(QStringLiteral("DmdOnly"), only); }
void FakeController::SetInfoLine(const QString &text) { write(QStringLiteral("InfoLine"), text); }

qint32 FakeController::MechValue(qint32 number)
{
    record(QStringLiteral("MechValue"), {number});
    // No method here writes these keys, so a test supplies them itself: after setValue("Mech3",
    // 7), MechValue(3) returns 7.
    return value(QStringLiteral("Mech%1").arg(number)).toInt();
}

void FakeController::SetFrameShown(qint32 shown) { write(QStringLiteral("FrameShown"), shown); }
qint32 FakeController::BorderX() const { return readNumber(QStringLiteral("BorderX")); }
void FakeController::SetBorderX(qint32 pixels) { write(QStringLiteral("BorderX"), pixels); }
qint32 FakeController::BorderY() const { return readNumber(QStringLiteral("BorderY")); }
void FakeController::SetBorderY(qint32 pixels) { write(QStringLiteral("BorderY"), pixels); }
qint32 FakeController::WindowX() const { return readNumber(QStringLiteral("WindowX")); }
void FakeController::SetWindowX(qint32 x) { write(QStringLiteral("WindowX"), x); }
qint32 FakeController::WindowY() const { return readNumber(QStringLiteral("WindowY")); }
void FakeController::SetWindowY(qint32 y) { write(QStringLiteral("WindowY"), y); }
qint32 FakeController::DoubleSized() const { return readNumber(QStringLiteral("DoubleSized")); }
void FakeController::SetDoubleSized(qint32 doubled) { write(QStringLiteral("DoubleSized"), doubled); }
