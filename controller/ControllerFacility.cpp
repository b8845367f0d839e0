#include "ControllerFacility.h"

#include <kaleidon/ControllerFactory.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

namespace {

const QString pluginFolderName = QStringLiteral("kaleidon-controllers");

bool servesProgramId(const QJsonObject &metaData, const QString &programId)
{
    if (metaData.value(QLatin1String("IID")).toString() != QLatin1String(KaleidonControllerFactory_iid))
        return false;
    const QJsonArray ids = metaData.value(QLatin1String("MetaData")).toObject()
                               .value(QLatin1String("programIds")).toArray();
    return ids.contains(QJsonValue(programId));
}

QStringList pluginFilesIn(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString path = dir.absoluteFilePath(name);
        if (QLibrary::isLibrary(path))
            files << path;
    }
    return files;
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
    QStringList paths;
    for (const QString &libraryPath : QCoreApplication::libraryPaths())
        paths << QDir(libraryPath).filePath(pluginFolderName);
    // The bench's own folder, where the simulator lives, relative to the program in both the
    // build tree and the installed tree.
    paths << (!ownFolder_.isEmpty() ? ownFolder_
                                    : QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                                      + QStringLiteral(KALEIDON_CONTROLLER_RELDIR)));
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
    // The library stays loaded for the rest of the process: the controller's code lives in it.
    auto *factory = qobject_cast<kaleidon::ControllerFactory *>(loader.instance());
    if (!factory)
        throw kaleidon::ControllerError(LoadFailed, QStringLiteral("The controller \"%1\" could not be loaded "
                                                                   "from %2: %3")
                                                        .arg(programId, loader.fileName(), loader.errorString()));
    return factory->createController(programId);
}

std::unique_ptr<kaleidon::Controller> ControllerFacility::createFromPlugins(const QString &programId) const
{
    const QStringList folders = searchPaths();
    for (const QString &folder : folders) {
        for (const QString &file : pluginFilesIn(folder)) {
            QPluginLoader loader(file);
            if (servesProgramId(loader.metaData(), programId))
                return createFromPlugin(loader, programId);
        }
    }
    throw kaleidon::ControllerError(NotRegistered, QStringLiteral("No controller plugin serves \"%1\". Searched: %2")
                                             .arg(programId, folders.join(QStringLiteral(", "))));
}
