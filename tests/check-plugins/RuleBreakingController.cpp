// SPDX-License-Identifier: MIT
// A controller that keeps the contract but for one fault, picked by the program identifier it is
// created for ("Kaleidon.Fault.<name>", see rule-breaking.json); "Kaleidon.Fault.None" keeps it whole.
// While a game runs, a thread of its own flashes a solenoid, as a real emulation thread would.
// "Kaleidon.Fault.SlowSwitchOnce" is slow once only (see SetSwitch).
// "Kaleidon.Fault.NeverStarts" starts no game unless RULE_BREAKING_ROM_PATH is set in its environment.
// "Kaleidon.Fault.OtherNumberingRefused" breaks no rule either: it refuses the negative switches.
// "Kaleidon.Fault.HostLikeCodes" breaks no rule: it refuses two reads with ControllerErrors whose
// codes happen to be the supervised host's own for a crash and for a stray throw.
#include <kaleidon/ControllerFactory.h>

#include <QFile>
#include <QHash>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// "SharedStatic": a catalogue kept in static storage, made by the first controller only and freed by
// its destructor, so that a second controller in the same process finds none.
QStringList *volatile sharedCatalogue = nullptr;
bool sharedCatalogueMade = false;
// "StaticSwitchMatrix": the machine's switches kept in static storage, which the destructor
// "clears" to -1, so that a second controller in the same process finds every switch closed.
QHash<qint32, qint32> staticMatrix;

class RuleBreakingController : public kaleidon::Controller
{
public:
    explicit RuleBreakingController(QString fault) : fault_(std::move(fault))
    {
        if (fault_ == u"SharedStatic" && !std::exchange(sharedCatalogueMade, true))
            sharedCatalogue = new QStringList{QStringLiteral("Tin Lagoon"), QStringLiteral("Salt Kite")};
    }
    ~RuleBreakingController() override
    {
        stopThread();
        if (fault_ == u"SharedStatic") {
            delete sharedCatalogue;
            sharedCatalogue = nullptr;
        }
        if (fault_ == u"StaticSwitchMatrix")
            for (const qint32 number : {5, 6, 7, 8, -2, -3, -4, -1})
                staticMatrix[number] = -1;
    }

    void StartEmulation(qint32, qint32) override
    {
        if (game_.isEmpty())
            throw kaleidon::ControllerError(1, QStringLiteral("No game is selected."));
        // As a controller with no ROMs on a fresh machine: its author hands the folder in.
        if (fault_ == u"NeverStarts" && qEnvironmentVariableIsEmpty("RULE_BREAKING_ROM_PATH"))
            throw kaleidon::ControllerError(2, QStringLiteral("No ROM path is set."));
        if (fault_ == u"CrashInStart")
            *static_cast<volatile int *>(nullptr) = 1;
        if (fault_ == u"HangInStart")
            std::this_thread::sleep_for(60s);
        stopThread();
        stopping_ = false;
        running_ = true;
        everStarted_ = true;
        emit OnStateChange(1);
        thread_ = std::thread([this] { flash(); });
    }
    void StopEmulation() override
    {
        if (fault_ == u"ExitInStop")
            std::exit(3);  // as ported emulator code does when it gives up
        running_ = false;
        if (fault_ == u"EventsAfterStop") {
            stopping_ = true;  // and returns before the thread has raised its last event
            return;
        }
        stopThread();
    }
    QVariant GameList(const QString &) override
    {
        if (fault_ == u"WrongGameList")
            return QVariantList{QStringLiteral("Tin Lagoon"), QVariantList{QStringLiteral("Salt Kite")}};
        if (fault_ == u"NoGames")
            return QStringList();
        if (fault_ == u"SharedStatic")
            return *sharedCatalogue;
        // As a list read from a folder being scanned: one more game each time it is asked for.
        if (fault_ == u"GameListChanges" && ++gameListAsked_ > 1)
            return QStringList{QStringLiteral("Tin Lagoon"), QStringLiteral("Salt Kite"), QStringLiteral("Game %1").arg(gameListAsked_)};
        return QStringList{QStringLiteral("Tin Lagoon"), QStringLiteral("Salt Kite")};
    }
    qint32 CheckRomSet(qint32, qint32) override
    {
        if (fault_ == u"SlowCall")
            std::this_thread::sleep_for(400ms);
        return -1;
    }
    void SetSelectedGame(const QString &name) override { game_ = name; }
    qint32 GetSwitch(qint32 number) override
    {
        refuseOtherNumbering(number);
        // As std::map::at would, for a switch nobody has set yet.
        if (fault_ == u"SwitchNeverSet" && !switches_.contains(number))
            throw std::out_of_range("switch " + std::to_string(number) + " was never set");
        if (heldWhilePaused_.contains(number))
            return heldWhilePaused_.value(number);
        return (fault_ == u"StaticSwitchMatrix" ? staticMatrix : switches_).value(number);
    }
    void SetSwitch(qint32 number, qint32 state) override
    {
        // Slow once, as on a busy machine: the first time any of its processes sets switch 1000,
        // which only the exploration draws, as told by the file KALEIDON_FAULT_ONCE_FILE.
        if (fault_ == u"SlowSwitchOnce" && number == 1000
            && QFile(qEnvironmentVariable("KALEIDON_FAULT_ONCE_FILE")).open(QIODevice::NewOnly))
            std::this_thread::sleep_for(2500ms);
        refuseOtherNumbering(number);
        (paused_ && fault_ == u"SwitchLostOnResume" ? heldWhilePaused_
                                                     : fault_ == u"StaticSwitchMatrix" ? staticMatrix : switches_)[number] = state;
    }
    qint32 MechValue(qint32) override
    {
        if (fault_ == u"MechWhileStopped" && !running_)
            return *mechanism_;  // the mechanism exists only while a game runs
        return 0;
    }
    void ShowOptionsDialog(qint32) override {}
    void ShowPathsDialog(qint32) override {}
    void ShowAboutDialog(qint32) override {}
    QString RomPath() const override
    {
        if (fault_ == u"HostLikeCodes")
            throw kaleidon::ControllerError(0x4B540002, QStringLiteral("No ROM folder is set."));
        return QStringLiteral("/tmp/rule-breaking/roms");
    }
    QString NvramPath() const override { return QStringLiteral("/tmp/rule-breaking/nvram"); }
    QString SamplePath() const override { return QStringLiteral("/tmp/rule-breaking/samples"); }
    QString ConfigPath() const override { return QStringLiteral("/tmp/rule-breaking/config"); }
    QString ImagePath() const override
    {
        if (fault_ == u"StrayException")
            throw std::runtime_error("the image folder is not configured");
        if (fault_ == u"HostLikeCodes")
            throw kaleidon::ControllerError(0x4B540001, QStringLiteral("No image folder is set."));
        return QStringLiteral("/tmp/rule-breaking/images");
    }
    qint32 ButtonNumbering() const override { return 1; }
    qint32 KeyboardEnabled() const override { return get("KeyboardEnabled"); }
    void SetKeyboardEnabled(qint32 value) override { set("KeyboardEnabled", value); }
    qint32 TitleShown() const override { return get("TitleShown"); }
    void SetTitleShown(qint32 value) override { set("TitleShown", value); }
    qint32 DmdOnly() const override { return get("DmdOnly"); }
    void SetDmdOnly(qint32 value) override { set("DmdOnly", value); }
    qint32 DoubleSized() const override { return get("DoubleSized"); }
    void SetDoubleSized(qint32 value) override { set("DoubleSized", value); }
    qint32 BorderX() const override { return get("BorderX"); }
    void SetBorderX(qint32 value) override
    {
        set("BorderX", value);
        // Saved beside whatever folder the process was started in.
        if (fault_ == u"WritesWorkingFolder") {
            QFile file(QStringLiteral("rule-breaking.ini"));
            if (file.open(QIODevice::WriteOnly))
                file.write("BorderX=" + QByteArray::number(value) + '\n');
        }
    }
    qint32 BorderY() const override { return get("BorderY"); }
    // A border kept in a byte: what does not fit comes back changed.
    void SetBorderY(qint32 value) override { set("BorderY", fault_ == u"SettingNotReadBack" ? value & 0xff : value); }
    // Once a game has run, the window's position is read from the display, one pixel off.
    qint32 WindowX() const override { return get("WindowX") + (fault_ == u"SettingAfterStart" && everStarted_ ? 1 : 0); }
    void SetWindowX(qint32 value) override { set("WindowX", value); }
    qint32 WindowY() const override { return get("WindowY"); }
    void SetWindowY(qint32 value) override { set("WindowY", value); }
    void SetPaused(qint32 paused) override
    {
        // Switches set while paused were meant for the machine on resume: this one drops them.
        if (!paused)
            heldWhilePaused_.clear();
        paused_ = paused != 0;
    }
    void SetFrameShown(qint32) override {}
    void SetMechanicsHandling(qint32) override {}
    void SetInfoLine(const QString &) override {}

private:
    // "OtherNumberingRefused" breaks no rule: its machine has no negative switches, and while its
    // ButtonNumbering() is 1 the bench presses none.
    void refuseOtherNumbering(qint32 number) const
    {
        if (fault_ == u"OtherNumberingRefused" && number < 0)
            throw kaleidon::ControllerError(4, QStringLiteral("This machine has no switch %1.").arg(number));
    }
    qint32 get(const char *name) const { return settings_.value(QString::fromLatin1(name)); }
    void set(const char *name, qint32 value) { settings_[QString::fromLatin1(name)] = value; }

    void flash()
    {
        for (qint32 active = 1; !stopping_; active = 1 - active) {
            emit OnSolenoid(3, active);
            std::this_thread::sleep_for(10ms);
        }
        if (fault_ == u"EventsAfterStop") {
            std::this_thread::sleep_for(30ms);
            emit OnSolenoid(3, 0);
        }
    }
    void stopThread()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    const QString fault_;
    QString game_;
    QHash<QString, qint32> settings_;
    QHash<qint32, qint32> switches_;
    QHash<qint32, qint32> heldWhilePaused_;
    bool paused_ = false;
    bool running_ = false;
    bool everStarted_ = false;
    int gameListAsked_ = 0;
    const qint32 *mechanism_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

class RuleBreakingPlugin : public QObject, public kaleidon::ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "rule-breaking.json")
    Q_INTERFACES(kaleidon::ControllerFactory)

public:
    std::unique_ptr<kaleidon::Controller> createController(const QString &programId) override
    {
        const QString fault = programId.section(QLatin1Char('.'), 2);
        if (fault == u"CrashInCreate")
            std::abort();
        return std::make_unique<RuleBreakingController>(fault);
    }
};

#include "RuleBreakingController.moc"
