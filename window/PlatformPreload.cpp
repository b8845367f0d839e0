// SPDX-License-Identifier: MIT
#include "PlatformPreload.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

// Qt's X11 platform and its default input context, as Qt's own plugin folders hold them.
const QString platformFolder = QStringLiteral("platforms");
const QString platformFile = QStringLiteral("libqxcb.so");
const QString inputContextFolder = QStringLiteral("platforminputcontexts");
const QString inputContextFile = QStringLiteral("libcomposeplatforminputcontextplugin.so");

// Whether the command line gives Qt a platform, a plugin folder or a theme of its own (Qt takes
// each option with one dash or two).
bool namesItsOwnPlatform(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        const QString option = argument.startsWith(u"--") ? argument.mid(1) : argument;
        if (option == u"-platform" || option == u"-platformpluginpath" || option == u"-platformtheme"
            || option == u"-plugin")
            return true;
    }
    return false;
}

// Qt picks the X11 platform when it is asked for by name, or when nothing is asked for and the
// session is not a Wayland one (X11 is this Qt's default; a Wayland session may make Qt try
// Wayland first, or not, by the desktop and Qt's version).
bool picksX11(const EnvironmentValue &environment)
{
    if (!environment("QT_QPA_PLATFORM_PLUGIN_PATH").isEmpty())
        return false;
    const QString asked = environment("QT_QPA_PLATFORM");
    if (!asked.isEmpty())
        return asked == u"xcb";
    return environment("XDG_SESSION_TYPE") != u"wayland";
}

// The file in the one search folder that has a `kind` folder: Qt finds a plugin by the key its
// metadata gives, in any file of any such folder, so with two of them the choice is not certain.
QString onlyPlace(const QStringList &libraryPaths, const QString &kind, const QString &file)
{
    QString found;
    int folders = 0;
    for (const QString &path : libraryPaths) {
        if (!QFileInfo(path + u'/' + kind).isDir())
            continue;
        ++folders;
        found = path + u'/' + kind + u'/' + file;
    }
    return folders == 1 && QFileInfo(found).isFile() ? found : QString();
}

}  // namespace

QStringList certainPlatformPlugins(const EnvironmentValue &environment, const QStringList &arguments,
                                   const QStringList &libraryPaths)
{
    if (namesItsOwnPlatform(arguments) || !picksX11(environment))
        return {};
    const QString platform = onlyPlace(libraryPaths, platformFolder, platformFile);
    if (platform.isEmpty())
        return {};
    QStringList plugins{platform};
    // The X11 platform's input context is the compose one unless another is asked for.
    const QString inputContext = environment("QT_IM_MODULE");
    if (inputContext.isEmpty() || inputContext == u"compose") {
        const QString compose = onlyPlace(libraryPaths, inputContextFolder, inputContextFile);
        if (!compose.isEmpty())
            plugins << compose;
    }
    return plugins;
}

QStringList certainPlatformPluginsHere()
{
    const EnvironmentValue environment = [](const char *name) { return qEnvironmentVariable(name); };
    return certainPlatformPlugins(environment, QCoreApplication::arguments(), QCoreApplication::libraryPaths());
}

QStringList preloadPlugins(const QStringList &files)
{
    QStringList loaded;
    for (const QString &file : files) {
        // As Qt loads a plugin: symbols bound as they are first called, and kept to the plugin. The
        // handle stays open: Qt's own load of the file takes this one.
        if (::dlopen(QFile::encodeName(file).constData(), RTLD_LAZY | RTLD_LOCAL))
            loaded << file;
    }
    return loaded;
}
