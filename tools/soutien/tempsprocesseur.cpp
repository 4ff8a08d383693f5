/*
 * Both overloads choose a CPU-time clock and share one helper, which gives seconds, or -1 when the
 * clock can't be read.
 */
#include "tempsprocesseur.h"

#include <ctime>

namespace {

double secondes(clockid_t horloge)
{
    timespec t;
    if (clock_gettime(horloge, &t) != 0)
        return -1;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

double tempsProcesseur()
{
    return secondes(CLOCK_PROCESS_CPUTIME_ID);
}

double tempsProcesseur(pid_t pid)
{
    clockid_t horloge;
    // Failure comes back as a non-zero error number, not as -1.
    if (clock_getcpuclockid(pid, &horloge) != 0)
        return -1;
    return secondes(horloge);
}
