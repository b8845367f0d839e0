// SPDX-License-Identifier: MIT
#include "SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

namespace {

// Loads and saves the simulator's settings as an INI file, with defaults for whatever the file
// lacks. Both directions walk one table that pairs a key with a member of SimulatorSettings, and
// the member's type selects the readInto overload that parses the text. Loading starts from the
// defaults and overwrites them only with values that are present and readable. Saving compares two
// snapshots and writes just the differences, then reports the file's status as text.
QString userDataDir(const QString &leaf)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("kaleidon-simulator/") + leaf);
}

// One table of every kept setting, so load and save cannot drift apart.
template <typename Visit>
void forEachSetting(Visit visit)
{
    // visit is called with members of three types, QString, bool and qint32, so it must be
    // generic. A new setting of another type also needs a readInto overload. Changing a key here
    // orphans the value kept under the old one, which then reads as its default.
    visit("paths/roms", &SimulatorSettings::romPath);
    visit("paths/nvram", &SimulatorSettings::nvramPath);
    visit("paths/samples", &SimulatorSettings::samplePath);
    visit("paths/config", &SimulatorSettings::configPath);
    visit("paths/images", &SimulatorSettings::imagePath);
    visit("machine/buttonNumbering", &SimulatorSettings::buttonNumbering);
    visit("machine/mechanicsHandling", &SimulatorSettings::mechanicsHandling);
    visit("machine/keyboardEnabled", &SimulatorSettings::keyboardEnabled);
    visit("display/titleShown", &SimulatorSettings::titleShown);
    visit("display/frameShown", &SimulatorSettings::frameShown);
    visit("display/dmdOnly", &SimulatorSettings::dmdOnly);
    visit("display/doubleSized", &SimulatorSettings::doubleSized);
    visit("display/borderX", &SimulatorSettings::borderX);
    visit("display/borderY", &SimulatorSettings::borderY);
    visit("display/windowX", &SimulatorSettings::windowX);
    visit("display/windowY", &SimulatorSettings::windowY);
}

// A kept value replaces the default only when it reads as its type (the file may be edited by hand).
void readInto(const QVariant &kept, QString &value)
{
    value = kept.toString();
}

// Ignores case and surrounding spaces: " TRUE " and "1" both give true. Other text, such as "yes",
// leaves value at the default the caller put there.
void readInto(const QVariant &kept, bool &value)
{
    const QString text = kept.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        value = true;
    else if (text == u"false" || text == u"0")
        value = false;
}

// Every number setting takes any 32-bit value the bench may write, and nothing beyond:
// QVariant::toInt would wrap 99999999999 into 1215752191 and call it a success.
void readInto(const QVariant &kept, qint32 &value)
{
    bool ok = false;
    const qlonglong number = kept.toString().trimmed().toLongLong(&ok);
    // Parsing in 64 bits first lets the range be checked before narrowing: 2147483648 parses, but
    // is one above the maximum, so the default stays. Text such as "12px" fails the parse with the
    // same result.
    if (ok && number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
        value = static_cast<qint32>(number);
}

QString whyNotKept(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("the file cannot be written");
    case QSettings::FormatError:
        return QStringLiteral("the file is not a settings file, so it was left as it is");
    }
    // Reached only by a status outside the three cases above, so that an unfamiliar failure is not
    // mistaken for success, which is the empty string.
    return QStringLiteral("the settings file reports status %1").arg(int(status));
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

// The empty path is resolved here, once, so filePath() names the real file and can be shown in
// messages.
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
    forEachSetting([&file, &settings](const char *key, auto member) {
        const QVariant kept = file.value(QLatin1String(key));
        // A missing key gives an invalid QVariant. Without this test the QString overload would
        // replace a default directory with an empty string.
        if (kept.isValid())
            readInto(kept, settings.*member);
    });
    return settings;
}

QString SettingsStore::saveChanges(const SimulatorSettings &before, const SimulatorSettings &after) const
{
    // Only what changed: another simulator may keep its own changes in the same file.
    QSettings file(filePath_, QSettings::IniFormat);
    forEachSetting([&](const char *key, auto member) {
        if (before.*member != after.*member)
            file.setValue(QLatin1String(key), after.*member);
    });
    // setValue() only changes memory. Syncing now forces the write, so that the status read next
    // covers it.
    file.sync();
    return whyNotKept(file.status());
}
