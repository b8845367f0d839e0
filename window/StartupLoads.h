// SPDX-License-Identifier: MIT
// What the window's application loads on the window's thread before the first paint, loaded
// beforehand on a thread of its own while that application starts, which leaves processor time to
// spare as it waits for the window system: the platform plugins Qt is certain to load (where they
// are not loaded yet), then the font configuration. Qt reads that configuration the first time it
// resolves a font, as the window is built: fontconfig parses its XML files and maps its caches,
// about a third of what the window's thread does before its first paint, and nothing of it needs
// the application. Qt then finds both loaded, and loads nothing again.
#pragma once

#include <QStringList>

#include <thread>

class StartupLoads
{
public:
    // Starts the thread, which loads plugins (files, as Qt loads a plugin) and then the font
    // configuration. Only once the program has forked what it forks without exec: a fork copies
    // the forking thread alone, and a child would find a load half done.
    explicit StartupLoads(const QStringList &plugins);
    // Waits for the thread.
    ~StartupLoads();
    StartupLoads(const StartupLoads &) = delete;
    StartupLoads &operator=(const StartupLoads &) = delete;

    // Waits until all is loaded: before the window resolves its first font, so that Qt does not
    // read the font configuration a second time meanwhile.
    void wait();

private:
    std::thread thread_;
};
