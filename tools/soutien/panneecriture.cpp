/*
 * Defines write() for the whole program: calls on the designated descriptor go through the
 * atomics' failure settings, the others straight to the next definition.
 */
#include "panneecriture.h"

#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

std::atomic<int> gDescripteurEnPanne { -1 };
std::atomic<int> gErrnoPanne { 0 };
std::atomic<int> gEchecsRestants { -1 };
std::atomic<int> gOctetsParEcriture { 0 };
std::atomic<int> gEcrituresEnPanne { 0 };

extern "C" ssize_t write(int descripteur, const void *octets, size_t nb)
{
    using Ecriture = ssize_t (*)(int, const void *, size_t);
    // RTLD_NEXT skips this definition; a plain call to write() would recurse.
    static const Ecriture suivante = reinterpret_cast<Ecriture>(dlsym(RTLD_NEXT, "write"));
    if (descripteur >= 0 && descripteur == gDescripteurEnPanne.load()) {
        ++gEcrituresEnPanne;
        if (gEchecsRestants.load() != 0) {
            if (gEchecsRestants.load() > 0)
                --gEchecsRestants;
            errno = gErrnoPanne.load();
            return -1;
        }
        const int plafond = gOctetsParEcriture.load();
        // With a cap of 3, a 10-byte request returns 3, leaving the caller to resend 7.
        if (plafond > 0 && nb > size_t(plafond))
            nb = size_t(plafond);
    }
    return suivante(descripteur, octets, nb);
}
