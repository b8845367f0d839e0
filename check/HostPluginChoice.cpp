// SPDX-License-Identifier: MIT
#include "HostPluginChoice.h"

#include "HostLaunch.h"

#include <QDir>
#include <QFileInfo>

// The host resolves its controller folder relative to its own executable, so the folder is built
// from the default host's location and set before the facility is asked.
PluginChoice hostPluginChoice(const QString &programId)
{
    ControllerFacility facility;
    // Where the host finds the bench's own controllers, relative to itself.
    facility.setOwnFolder(QDir::cleanPath(QFileInfo(defaultHostExecutable()).dir().filePath(
        QStringLiteral(KALEIDON_HOST_CONTROLLER_RELDIR))));
    return facility.pluginChoiceFor(programId);
}

QString uncheckedBecauseUnloadable(const PluginChoice &choice)
{
    if (choice.unloadable.isEmpty())
        return {};
    // Notices are joined by line breaks, with the advice on a last line.
    return ControllerFacility::unloadableNotices(choice).join(u'\n')
           + QStringLiteral("\nName the plugin file to check, or mend or remove the file that cannot be loaded.");
}
