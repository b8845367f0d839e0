#include "InProcessSource.h"

#include <kaleidon/ControllerFactory.h>

#include <QElapsedTimer>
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

// Worded as the facility words the same failures, so that a file named on the command line and
// a plugin found in the folders fail alike.
std::unique_ptr<kaleidon::Controller> InProcessSource::createFromFile() const
{
    QPluginLoader loader(pluginFile_);
    const QJsonObject metaData = loader.metaData();
    const bool servesId =
        metaData.value(QLatin1String("IID")).toString() == QLatin1String(KaleidonControllerFactory_iid)
        && metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("programIds")).toArray()
               .contains(QJsonValue(programId_));
    if (!servesId)
        throw kaleidon::ControllerError(
            ControllerFacility::NotRegistered,
            QStringLiteral("The file %1 is not a controller plugin that serves \"%2\".%3")
                .arg(pluginFile_, programId_, metaData.isEmpty() ? QLatin1Char(' ') + loader.errorString() : QString()));
    // The library stays loaded for the rest of the process: the controller's code lives in it.
    auto *factory = qobject_cast<kaleidon::ControllerFactory *>(loader.instance());
    if (!factory)
        throw kaleidon::ControllerError(ControllerFacility::LoadFailed,
                                        QStringLiteral("The controller \"%1\" could not be loaded from %2: %3")
                                            .arg(programId_, loader.fileName(), loader.errorString()));
    std::unique_ptr<kaleidon::Controller> controller = factory->createController(programId_);
    if (!controller)
        throw kaleidon::ControllerError(ControllerFacility::CreateFailed,
                                        QStringLiteral("The controller \"%1\" could not be created: its factory "
                                                       "returned nothing.").arg(programId_));
    return controller;
}
