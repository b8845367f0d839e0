// SPDX-License-Identifier: MIT
// Creates a controller from its program identifier, as a component registry would.
#pragma once

#include <kaleidon/Controller.h>

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPluginLoader;

// A file of a searched folder, named as a library, that cannot be a controller plugin, and why.
struct UnloadablePlugin
{
    QString file;
    QString cause;  // the loader's own words, or what the file is

    bool operator==(const UnloadablePlugin &) const = default;
};

// The plugin file a controller is loaded from, and those it passed over.
struct PluginChoice
{
    QString file;
    QStringList passedOver;  // the other files of its folder that serve the identifier, by name
    // The files of the folders searched up to the file's (all of them, when none serves the
    // identifier) that cannot be loaded: an author's broken build, which another runs in place of.
    QList<UnloadablePlugin> unloadable;
};

class ControllerFacility
{
public:
    using Factory = std::function<std::unique_ptr<kaleidon::Controller>()>;

    // The failure codes the facility reports in kaleidon::ControllerError::code().
    enum ErrorCode : qint32 {
        NotRegistered = 1,  // no plugin serves the program identifier
        LoadFailed = 2,     // a plugin serves it but could not be loaded
        CreateFailed = 3,   // the plugin loaded but made no controller
        IncompatibleVersion = 4,  // the plugin was built for another major version of the SDK
    };

    // Searches the plugin folders below, in this order, for plugins.
    ControllerFacility();

    // Serves programId from inside the process, ahead of any plugin file (for tests and embedding).
    void registerFactory(const QString &programId, Factory factory);

    // The folders searched for plugin files, first match wins.
    QStringList searchPaths() const;
    // Puts folder in place of the bench's own plugin folder (the last one searched), for a program
    // that lives elsewhere than the bench.
    void setOwnFolder(const QString &folder) { ownFolder_ = folder; }
    // Searches exactly folders, in this order, in place of the folders above: a controller host
    // searches the places its bench does, wherever the host itself lies.
    void setSearchPaths(const QStringList &folders) { searchPaths_ = folders; }

    // The plugin file that create() would load for programId, found from the files' metadata
    // without loading any; empty when a factory registered in-process serves it, or nothing does.
    QString pluginFileFor(const QString &programId) const;

    // That file, and the other files of its folder that serve programId too, which create()
    // passes over: of a folder's files, the first by name is taken.
    PluginChoice pluginChoiceFor(const QString &programId) const;
    // The sentence that tells an author which of several plugins in one folder is loaded; empty
    // when choice passed none over.
    static QString passedOverNotice(const PluginChoice &choice, const QString &programId);
    // One sentence for each file of choice that cannot be loaded, naming the file, what runs in
    // its place and the cause; empty when there is none.
    static QStringList unloadableNotices(const PluginChoice &choice);
    // Whether the searched folders hold more than one library file, or one outside the bench's own
    // folder, which a plugin passed over or unloadable needs: told from the folders' listings
    // alone, without reading any file's metadata.
    bool mayHaveNotice() const;

    // Creates a new controller for programId. Throws kaleidon::ControllerError naming programId when no
    // plugin serves it, its plugin does not load, or it creates nothing.
    std::unique_ptr<kaleidon::Controller> create(const QString &programId) const;
    // Creates a new controller for programId from the one plugin file named, wherever it lies.
    // Throws kaleidon::ControllerError as create() does.
    std::unique_ptr<kaleidon::Controller> createFromFile(const QString &file, const QString &programId) const;

    // Refuses, before its library is loaded, a plugin file whose metadata shows it was built for
    // another major version of the SDK, or for no controller interface at all: throws
    // kaleidon::ControllerError(IncompatibleVersion) naming both versions. Every path that loads
    // a plugin file calls it first.
    static void checkPluginCompatibility(const QJsonObject &metaData, const QString &file);
    // Refuses, in the bench's words, a plugin built with a Qt that this one does not load.
    static void checkQtVersion(const QJsonObject &metaData, const QString &file);

private:
    std::unique_ptr<kaleidon::Controller> createFromPlugins(const QString &programId) const;
    // The first plugin file that serves programId; with wholeFolder, also the rest of its folder's.
    PluginChoice choose(const QString &programId, bool wholeFolder) const;
    std::unique_ptr<kaleidon::Controller> createFromPlugin(QPluginLoader &loader, const QString &programId) const;

    QHash<QString, Factory> inProcess_;
    QString ownFolder_;
    QStringList searchPaths_;
};
