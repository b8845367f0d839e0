// SPDX-License-Identifier: MIT
// The process's resident memory, for measuring what a piece of work keeps.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

#include <malloc.h>
#include <unistd.h>

// The resident memory of a process; of this one by default.
inline std::size_t residentBytes(const std::string &process = "self")
{
    std::ifstream statm("/proc/" + process + "/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

// The resident memory to measure growth from: memory freed by earlier work goes back to the
// system first, or the work measured next would grow into it unseen.
inline std::size_t residentBaseline()
{
    malloc_trim(0);
    return residentBytes();
}
