#ifndef MEMOIRE_H
#define MEMOIRE_H

// VmRSS du processus, en ko ; -1 sans /proc.
long memoireResidenteKo();

#endif
