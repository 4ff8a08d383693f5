# Construction croisée pour arm64 (Raspberry Pi 3, 4, 5 et Zero 2 W sous un système 64 bits),
# avec les bibliothèques :arm64 de Debian multiarch. Les tests tournent sous qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(lanterno_triplet aarch64-linux-gnu)
set(lanterno_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/croisee.cmake)
