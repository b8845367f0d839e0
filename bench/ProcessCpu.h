// SPDX-License-Identifier: MIT
// Processor time used: the whole process's (every thread's user and system time together), or
// one thread's.
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Readable from any thread of the process, so one thread can read another's at a moment of its own.
inline double threadCpuSeconds(pthread_t thread)
{
    clockid_t clock{};
    timespec time{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &time) != 0)
        return 0.0;
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}
