// SPDX-License-Identifier: MIT
// A minimal, complete controller plugin. It keeps every setting in a table, offers two games,
// fails to start when none is selected, and prints the name of each call the bench makes to the
// standard error, one a line, so you can watch the order in which the bench drives a controller.
#include <kaleidon/ControllerFactory.h>

#include <QHash>

// A yes/no or numeric setting kept in the table under its name: Name() reads it, SetName() writes it.
#define SETTING(Name)                                   \
    qint32 Name() const override { return get(#Name); } \
    void Set##Name(qint32 value) override { set(#Name, value); }
// A directory, named after its setting.
#define DIRECTORY(Name) QString Name() const override { note(#Name); return "/tmp/minimal-controller/" #Name; }

class MinimalController : public kaleidon::Controller {
public:
    void StartEmulation(qint32, qint32) override {
        note("StartEmulation");
        if (game_.isEmpty()) throw kaleidon::ControllerError(1, QStringLiteral("No game is selected."));  // the bench shows it
        emit OnStateChange(1); emit OnSolenoid(1, 1);  // signals may be emitted from any thread
    }
    void StopEmulation() override { note("StopEmulation"); emit OnStateChange(0); }
    void SetSelectedGame(const QString &name) override { note("SetSelectedGame"); game_ = name; }
    QVariant GameList(const QString &) override { note("GameList"); return QStringList{"Tin Lagoon", "Salt Kite"}; }
    qint32 CheckRomSet(qint32, qint32) override { note("CheckRomSet"); return -1; }  // -1: the ROM set is valid
    qint32 GetSwitch(qint32 number) override { note("GetSwitch"); return switches_.value(number); }
    void SetSwitch(qint32 number, qint32 state) override { note("SetSwitch"); switches_[number] = state; }
    qint32 MechValue(qint32) override { note("MechValue"); return 0; }
    // Nothing to choose, so no dialogs: each returns at once.
    void ShowOptionsDialog(qint32) override { note("ShowOptionsDialog"); }
    void ShowPathsDialog(qint32) override { note("ShowPathsDialog"); }
    void ShowAboutDialog(qint32) override { note("ShowAboutDialog"); }
    DIRECTORY(RomPath) DIRECTORY(NvramPath) DIRECTORY(SamplePath) DIRECTORY(ConfigPath) DIRECTORY(ImagePath)
    qint32 ButtonNumbering() const override { return get("ButtonNumbering"); }
    SETTING(KeyboardEnabled) SETTING(TitleShown) SETTING(DmdOnly) SETTING(DoubleSized)
    SETTING(BorderX) SETTING(BorderY) SETTING(WindowX) SETTING(WindowY)
    void SetPaused(qint32 paused) override { set("Paused", paused); }
    void SetFrameShown(qint32 shown) override { set("FrameShown", shown); }
    void SetMechanicsHandling(qint32 mode) override { set("MechanicsHandling", mode); }
    void SetInfoLine(const QString &) override { note("SetInfoLine"); }

private:
    static void note(const char *call) { qInfo("%s", call); }
    qint32 get(const char *name) const { note(name); return settings_.value(name); }
    void set(const char *name, qint32 value) { note(QByteArray("Set").append(name)); settings_[name] = value; }

    QString game_;
    QHash<QString, qint32> settings_{{"ButtonNumbering", 1}, {"TitleShown", 1}, {"BorderX", 2}, {"BorderY", 2}};
    QHash<qint32, qint32> switches_;
};

class MinimalControllerPlugin : public QObject, public kaleidon::ControllerFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "minimal-controller.json")
    Q_INTERFACES(kaleidon::ControllerFactory)
public:
    std::unique_ptr<kaleidon::Controller> createController(const QString &) override {
        return std::make_unique<MinimalController>();
    }
};

#include "MinimalController.moc"
