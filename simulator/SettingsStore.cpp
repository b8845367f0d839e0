#include "SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString userDataDir(const QString &leaf)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("kaleidon-simulator/") + leaf);
}

// One table of every kept setting, so load and save cannot drift apart.
template <typename Visit>
void forEachSetting(SimulatorSettings &s, Visit visit)
{
    visit("paths/roms", s.romPath);
    visit("paths/nvram", s.nvramPath);
    visit("paths/samples", s.samplePath);
    visit("paths/config", s.configPath);
    visit("paths/images", s.imagePath);
    visit("machine/buttonNumbering", s.buttonNumbering);
    visit("machine/mechanicsHandling", s.mechanicsHandling);
    visit("machine/keyboardEnabled", s.keyboardEnabled);
    visit("display/titleShown", s.titleShown);
    visit("display/frameShown", s.frameShown);
    visit("display/dmdOnly", s.dmdOnly);
    visit("display/doubleSized", s.doubleSized);
    visit("display/borderX", s.borderX);
    visit("display/borderY", s.borderY);
    visit("display/windowX", s.windowX);
    visit("display/windowY", s.windowY);
}

// A kept value replaces the default only when it reads as its type (the file may be edited by hand).
void readInto(const QVariant &kept, QString &value)
{
    value = kept.toString();
}

void readInto(const QVariant &kept, bool &value)
{
    const QString text = kept.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        value = true;
    else if (text == u"false" || text == u"0")
        value = false;
}

void readInto(const QVariant &kept, qint32 &value)
{
    bool ok = false;
    const int number = kept.toInt(&ok);
    if (ok)
        value = number;
}

}  // namespace

SimulatorSettings defaultSettings()
{
    SimulatorSettings settings;
    settings.romPath = userDataDir(QStringLiteral("roms"));
    settings.nvramPath = userDataDir(QStringLiteral("nvram"));
    settings.samplePath = userDataDir(QStringLiteral("samples"));
    settings.configPath = userDataDir(QStringLiteral("cfg"));
    settings.imagePath = userDataDir(QStringLiteral("images"));
    return settings;
}

SettingsStore::SettingsStore(const QString &filePath)
    : filePath_(filePath.isEmpty() ? userSettingsFile() : filePath)
{
}

QString SettingsStore::userSettingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("kaleidon-simulator/settings.ini"));
}

SimulatorSettings SettingsStore::load() const
{
    const QSettings file(filePath_, QSettings::IniFormat);
    SimulatorSettings settings = defaultSettings();
    forEachSetting(settings, [&file](const char *key, auto &value) {
        const QVariant kept = file.value(QLatin1String(key));
        if (kept.isValid())
            readInto(kept, value);
    });
    return settings;
}

void SettingsStore::save(const SimulatorSettings &settings) const
{
    QSettings file(filePath_, QSettings::IniFormat);
    SimulatorSettings copy = settings;
    forEachSetting(copy, [&file](const char *key, const auto &value) {
        file.setValue(QLatin1String(key), value);
    });
    file.sync();
}
