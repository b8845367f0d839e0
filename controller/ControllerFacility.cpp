// SPDX-License-Identifier: MIT
#include "ControllerFacility.h"

#include <kaleidon/ControllerFactory.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QVersionNumber>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const QString pluginFolderName = QStringLiteral("kaleidon-controllers");

const QString interfaceName = QStringLiteral("org.kaleidon.ControllerFactory");

// What follows the interface's name in one of its ids ("1" in ".../1"); null for another interface.
QString interfaceVersion(const QString &iid)
{
    return iid.startsWith(interfaceName + u'/') ? iid.mid(interfaceName.size() + 1) : QString();
}

// Whether the plugin is one of this interface, of any version, and names programId.
bool servesProgramId(const QJsonObject &metaData, const QString &programId)
{
    if (interfaceVersion(metaData.value(QLatin1String("IID")).toString()).isNull())
        return false;
    const QJsonArray ids = metaData.value(QLatin1String("MetaData")).toObject()
                               .value(QLatin1String("programIds")).toArray();
    return ids.contains(QJsonValue(programId));
}

// Why file cannot be a library file at all, or null when it may be one. Qt tells a folder and a
// symbolic link that leads nowhere only as "The shared library was not found.", and it would wait
// for ever on a named pipe, or read a device without end.
QString whyNoLibraryFile(const QString &file)
{
    const QFileInfo info(file);
    std::error_code error;
    if (std::filesystem::status(QFile::encodeName(file).toStdString(), error).type() == std::filesystem::file_type::none
        && error == std::errc::too_many_symbolic_link_levels)
        return QStringLiteral("It is a symbolic link in a loop of links that leads to no file.");
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("It is a symbolic link to %1, which leads to no file.").arg(info.symLinkTarget());
    if (!info.exists())
        return QStringLiteral("There is no such file.");
    if (info.isDir())
        return QStringLiteral("It is a folder, not a library file.");
    if (!info.isFile())
        return QStringLiteral("It is no regular file (a named pipe, a socket or a device).");
    return {};
}

// The entries of folder named as libraries ("libmine.so", "libmine.so.1"), in name order: an
// unreadable one and a symbolic link that leads nowhere too, which an author means as a plugin as
// much as any other.
QStringList libraryFilesIn(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        const QString path = dir.absoluteFilePath(name);
        if (QLibrary::isLibrary(path))
            files << path;
    }
    return files;
}

// Why file, named as a library in a plugin folder, cannot be a controller plugin of any version,
// in the loader's own words where it has them; null when it can, with its metadata in metaData.
QString whyNoControllerPlugin(const QString &file, QJsonObject &metaData)
{
    if (QString noFile = whyNoLibraryFile(file); !noFile.isNull())
        return noFile;
    QPluginLoader loader(file);
    metaData = loader.metaData();
    if (metaData.isEmpty())
        return loader.errorString();
    const QString iid = metaData.value(QLatin1String("IID")).toString();
    if (interfaceVersion(iid).isNull())
        return QStringLiteral("It is a Qt plugin of another interface (%1), not a controller plugin.").arg(iid);
    return {};
}

std::unique_ptr<kaleidon::Controller> requireCreated(std::unique_ptr<kaleidon::Controller> controller,
                                                    const QString &programId)
{
    if (!controller)
        throw kaleidon::ControllerError(ControllerFacility::CreateFailed,
                                        QStringLiteral("The controller \"%1\" could not be created: "
                                                       "its factory returned nothing.").arg(programId));
    return controller;
}

}  // namespace

ControllerFacility::ControllerFacility() = default;

void ControllerFacility::registerFactory(const QString &programId, Factory factory)
{
    inProcess_.insert(programId, std::move(factory));
}

QStringList ControllerFacility::searchPaths() const
{
    if (!searchPaths_.isEmpty())
        return searchPaths_;
    QStringList paths;
    for (const QString &libraryPath : QCoreApplication::libraryPaths())
        paths << QDir(libraryPath).filePath(pluginFolderName);
    // The bench's own folder, where the simulator lives, relative to the program in both the
    // build tree and the installed tree; before it, the Qt plugin folder of the bench's prefix.
    const QString own = !ownFolder_.isEmpty() ? ownFolder_
                                              : QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                                                + QStringLiteral(KALEIDON_CONTROLLER_RELDIR));
    paths << QDir::cleanPath(own + QLatin1Char('/') + QStringLiteral(KALEIDON_PREFIX_PLUGIN_RELDIR)) << own;
    paths.removeDuplicates();
    return paths;
}

std::unique_ptr<kaleidon::Controller> ControllerFacility::create(const QString &programId) const
{
    const auto registered = inProcess_.constFind(programId);
    std::unique_ptr<kaleidon::Controller> controller = registered != inProcess_.cend()
                                                 ? (*registered)()
                                                 : createFromPlugins(programId);
    return requireCreated(std::move(controller), programId);
}

std::unique_ptr<kaleidon::Controller> ControllerFacility::createFromFile(const QString &file,
                                                                        const QString &programId) const
{
    const QString noLibrary = whyNoLibraryFile(file);
    if (!noLibrary.isNull())
        throw kaleidon::ControllerError(NotRegistered, QStringLiteral("The file %1 is not a controller plugin that "
                                                                      "serves \"%2\". %3")
                                                           .arg(file, programId, noLibrary));
    QPluginLoader loader(file);
    if (!servesProgramId(loader.metaData(), programId))
        throw kaleidon::ControllerError(NotRegistered, QStringLiteral("The file %1 is not a controller plugin "
                                                                      "that serves \"%2\".%3")
                                                           .arg(file, programId,
                                                                loader.metaData().isEmpty()
                                                                    ? QLatin1Char(' ') + loader.errorString()
                                                                    : QString()));
    return requireCreated(createFromPlugin(loader, programId), programId);
}

std::unique_ptr<kaleidon::Controller> ControllerFacility::createFromPlugin(QPluginLoader &loader,
                                                                          const QString &programId) const
{
    // Refused from its metadata alone, before any of its code runs.
    checkPluginCompatibility(loader.metaData(), loader.fileName());
    // The library stays loaded for the rest of the process: the controller's code lives in it.
    QObject *root = loader.instance();
    auto *factory = qobject_cast<kaleidon::ControllerFactory *>(root);
    // A root object that loaded but is no factory leaves the loader with no error of its own to tell.
    if (!factory)
        throw kaleidon::ControllerError(
            LoadFailed, QStringLiteral("The controller \"%1\" could not be loaded from %2: %3")
                            .arg(programId, loader.fileName(),
                                 root ? QStringLiteral("its root object, of class %1, is no kaleidon::ControllerFactory "
                                                       "(it needs that base class and "
                                                       "Q_INTERFACES(kaleidon::ControllerFactory))")
                                            .arg(QLatin1String(root->metaObject()->className()))
                                      : loader.errorString()));
    return factory->createController(programId);
}

void ControllerFacility::checkPluginCompatibility(const QJsonObject &metaData, const QString &file)
{
    checkQtVersion(metaData, file);
    const QString iid = metaData.value(QLatin1String("IID")).toString();
    if (iid == QLatin1String(KALEIDON_CONTROLLER_FACTORY_IID))
        return;
    // The id names the major version only: "2" is SDK 2.x. An id of this interface without a plain
    // number comes from before the SDK had versions.
    const QString major = interfaceVersion(iid);
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    QString builtFor;
    if (major.isNull())
        builtFor = iid.isEmpty() ? QStringLiteral("no interface: it is not a Qt plugin")
                                 : QStringLiteral("another interface (%1): it is not a controller plugin").arg(iid);
    else if (number.match(major).hasMatch())
        builtFor = QStringLiteral("controller SDK %1.x").arg(major);
    else
        builtFor = QStringLiteral("an unversioned controller SDK (interface %1)").arg(iid);
    throw kaleidon::ControllerError(
        IncompatibleVersion,
        QStringLiteral("The controller plugin %1 was built for %2; this bench speaks %3.x.")
            .arg(file, builtFor, QString::number(KALEIDON_CONTROLLER_SDK_VERSION_MAJOR)));
}

// Qt loads a plugin built with its own major version and a minor version no later than its own.
// It tells any other as "uses incompatible Qt library", with a debug flag it misreads from Qt 5's.
void ControllerFacility::checkQtVersion(const QJsonObject &metaData, const QString &file)
{
    const int builtWith = metaData.value(QLatin1String("version")).toInt();
    const int major = builtWith >> 16;
    const int minor = (builtWith >> 8) & 0xff;
    const QVersionNumber running = QLibraryInfo::version();
    if (builtWith == 0 || (major == running.majorVersion() && minor <= running.minorVersion()))
        return;
    throw kaleidon::ControllerError(
        IncompatibleVersion,
        QStringLiteral("The controller plugin %1 was built with Qt %2.%3; this bench runs on Qt %4, which loads "
                       "plugins built with Qt %5.0 to %5.%6 only: build it with the Qt the bench runs on.")
            .arg(file, QString::number(major), QString::number(minor), running.toString(),
                 QString::number(running.majorVersion()), QString::number(running.minorVersion())));
}

QString ControllerFacility::pluginFileFor(const QString &programId) const
{
    return choose(programId, false).file;
}

PluginChoice ControllerFacility::pluginChoiceFor(const QString &programId) const
{
    return choose(programId, true);
}

PluginChoice ControllerFacility::choose(const QString &programId, bool wholeFolder) const
{
    PluginChoice choice;
    if (inProcess_.contains(programId))
        return choice;
    for (const QString &folder : searchPaths()) {
        for (const QString &file : libraryFilesIn(folder)) {
            QJsonObject metaData;
            if (QString cause = whyNoControllerPlugin(file, metaData); !cause.isNull()) {
                choice.unloadable.append({file, cause});
                continue;
            }
            if (!servesProgramId(metaData, programId))
                continue;
            if (!choice.file.isEmpty())
                choice.passedOver << file;
            else if (choice.file = file; !wholeFolder)
                return choice;
        }
        // A later folder's plugin is one this folder's replaces, as the simulator is.
        if (!choice.file.isEmpty())
            return choice;
    }
    return choice;
}

bool ControllerFacility::mayHaveNotice() const
{
    const QStringList folders = searchPaths();
    qsizetype files = 0;
    for (const QString &folder : folders) {
        const qsizetype here = libraryFilesIn(folder).size();
        // The last folder is the bench's own, where its simulator lives alone.
        if (here > 0 && folder != folders.last())
            return true;
        files += here;
    }
    return files > 1;
}

QString ControllerFacility::passedOverNotice(const PluginChoice &choice, const QString &programId)
{
    if (choice.passedOver.isEmpty())
        return {};
    QStringList names;
    for (const QString &file : choice.passedOver)
        names << QFileInfo(file).fileName();
    return QStringLiteral("%1 holds %2 plugins that serve \"%3\": %4 is loaded, the first by file name, and %5 %6 "
                          "passed over")
        .arg(QFileInfo(choice.file).absolutePath())
        .arg(choice.passedOver.size() + 1)
        .arg(programId, QFileInfo(choice.file).fileName(), names.join(QStringLiteral(", ")),
             choice.passedOver.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

std::unique_ptr<kaleidon::Controller> ControllerFacility::createFromPlugins(const QString &programId) const
{
    const PluginChoice choice = choose(programId, false);
    if (!choice.file.isEmpty()) {
        QPluginLoader loader(choice.file);
        return createFromPlugin(loader, programId);
    }
    const QStringList unloadable = unloadableNotices(choice);
    throw kaleidon::ControllerError(NotRegistered,
                                    QStringLiteral("No controller plugin serves \"%1\". Searched: %2%3")
                                        .arg(programId, searchPaths().join(QStringLiteral(", ")),
                                             unloadable.isEmpty() ? QString() : u'\n' + unloadable.join(u'\n')));
}

QStringList ControllerFacility::unloadableNotices(const PluginChoice &choice)
{
    QStringList notices;
    for (const UnloadablePlugin &unloadable : choice.unloadable)
        notices << (choice.file.isEmpty()
                        ? QStringLiteral("%1 cannot be loaded: %2").arg(unloadable.file, unloadable.cause)
                        : QStringLiteral("%1 cannot be loaded, so %2 runs in its place: %3")
                              .arg(unloadable.file, choice.file, unloadable.cause));
    return notices;
}
