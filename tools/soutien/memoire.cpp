/*
 * Scans /proc/self/status until the VmRSS line parses; with no match the result stays -1.
 */
#include "memoire.h"

#include <cstdio>

long memoireResidenteKo()
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    char ligne[256];
    long ko = -1;
    while (f && std::fgets(ligne, sizeof ligne, f))
        if (std::sscanf(ligne, "VmRSS: %ld kB", &ko) == 1)
            break;
    if (f)
        std::fclose(f);
    return ko;
}
