# Construction croisée pour armhf (ARMv7 : Raspberry Pi 2 et suivants sous un système 32 bits),
# avec les bibliothèques :armhf de Debian multiarch. Les tests tournent sous qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(lanterno_triplet arm-linux-gnueabihf)
set(lanterno_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/croisee.cmake)
