// SPDX-License-Identifier: MIT
#include "StartupLoads.h"

#include "PlatformPreload.h"

#include <fontconfig/fontconfig.h>

StartupLoads::StartupLoads(const QStringList &plugins)
    : thread_([plugins] {
          preloadPlugins(plugins);
          FcInit();
      })
{
}

StartupLoads::~StartupLoads()
{
    // A std::thread destroyed while still joinable ends the program; after an earlier wait() this
    // call returns at once.
    wait();
}

void StartupLoads::wait()
{
    if (thread_.joinable())
        thread_.join();
}
