// SPDX-License-Identifier: MIT
// The platform plugin, and the input context plugin, that the window's application will load,
// loaded ahead of it: before the controller host is forked from this program, so that the host
// starts with them loaded and relocated, and this program, which loads them a few milliseconds
// later anyway, pays nothing more; with no host, on a thread of its own while the application
// starts (StartupLoads). Only where Qt's choice is certain: the X11 platform, asked for or this Qt's
// default, found in the one plugin folder that has platforms; anything else (another platform,
// a plugin folder of the user's own, a platform named on the command line) loads nothing, and
// Qt makes its choice as ever. Loading a library never changes what Qt picks: Qt loads the same
// file by its own search, and the loader hands it the library already loaded.
#pragma once

#include <QStringList>

#include <functional>

// Reads one environment variable; empty when unset.
using EnvironmentValue = std::function<QString(const char *name)>;

// The plugin files the window's application will load: the platform plugin first, then the input
// context plugin, each only where it is certain. arguments: the program's command line;
// libraryPaths: the folders Qt searches for plugins, in Qt's order (QCoreApplication::libraryPaths()).
QStringList certainPlatformPlugins(const EnvironmentValue &environment, const QStringList &arguments,
                                   const QStringList &libraryPaths);

// certainPlatformPlugins() for this process (a QCoreApplication must exist, for Qt's search folders).
QStringList certainPlatformPluginsHere();

// Loads files as Qt loads a plugin, from any thread; returns those it loaded.
QStringList preloadPlugins(const QStringList &files);
