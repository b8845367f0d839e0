#include "InProcessSource.h"

#include <kaleidon/ControllerFactory.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

namespace {

class InProcessSession : public ControllerSession
{
public:
    explicit InProcessSession(std::unique_ptr<kaleidon::Controller> controller) : controller_(std::move(controller)) {}

    kaleidon::Controller &controller() override { return *controller_; }

    SessionEnd end() override
    {
        QElapsedTimer clock;
        clock.start();
        controller_.reset();
        // Whether the process then ends cleanly is for whoever watches this process to say.
        return {std::chrono::milliseconds(clock.elapsed()), 0, std::nullopt, {}};
    }

private:
    std::unique_ptr<kaleidon::Controller> controller_;
};

}  // namespace

InProcessSource::InProcessSource(QString programId, QString pluginFile)
    : programId_(std::move(programId)), pluginFile_(std::move(pluginFile))
{
}

std::unique_ptr<ControllerSession> InProcessSource::start(std::chrono::milliseconds)
{
    std::unique_ptr<kaleidon::Controller> controller =
        pluginFile_.isEmpty() ? facility_.create(programId_) : createFromFile();
    return std::make_unique<InProcessSession>(std::move(controller));
}

std::unique_ptr<kaleidon::Controller> InProcessSource::createFromFile() const
{
    const QString file = QFileInfo(pluginFile_).absoluteFilePath();
    if (!QFileInfo(file).isFile())
        throw kaleidon::ControllerError(ControllerFacility::NotRegistered,
                                        QStringLiteral("There is no plugin file %1.").arg(file));
    QPluginLoader loader(file);
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty())
        throw kaleidon::ControllerError(ControllerFacility::LoadFailed,
                        QStringLiteral("%1 is not a Qt plugin: %2").arg(file, loader.errorString()));
    const QString iid = metaData.value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(KaleidonControllerFactory_iid))
        throw kaleidon::ControllerError(ControllerFacility::LoadFailed,
                        QStringLiteral("%1 is a plugin of the interface \"%2\", not \"%3\".")
                            .arg(file, iid, QStringLiteral(KaleidonControllerFactory_iid)));
    const QJsonArray ids =
        metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("programIds")).toArray();
    if (!ids.contains(QJsonValue(programId_))) {
        QStringList served;
        for (const QJsonValue &id : ids)
            served << id.toString();
        throw kaleidon::ControllerError(ControllerFacility::NotRegistered,
                        QStringLiteral("%1 does not serve \"%2\"; it serves: %3")
                            .arg(file, programId_, served.join(QStringLiteral(", "))));
    }
    // The library stays loaded for the rest of the process: the controller's code lives in it.
    auto *factory = qobject_cast<kaleidon::ControllerFactory *>(loader.instance());
    if (!factory)
        throw kaleidon::ControllerError(ControllerFacility::LoadFailed,
                        QStringLiteral("%1 could not be loaded: %2").arg(file, loader.errorString()));
    std::unique_ptr<kaleidon::Controller> controller = factory->createController(programId_);
    if (!controller)
        throw kaleidon::ControllerError(ControllerFacility::CreateFailed,
                        QStringLiteral("%1 created no controller for \"%2\".").arg(file, programId_));
    return controller;
}
