# Partie commune des fichiers de chaîne croisée. Les bibliothèques et Qt viennent des dossiers
# multiarch du système (/usr/lib/<triplet>) ; moc, uic et rcc restent ceux de la machine.
set(CMAKE_C_COMPILER ${lanterno_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${lanterno_triplet}-g++)
set(PKG_CONFIG_EXECUTABLE ${lanterno_triplet}-pkg-config CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${lanterno_triplet})

# Sans -L : le chargeur et la libc de la cible sont ceux du multiarch, et qemu les trouve par
# leurs chemins absolus. Avec la libc de la chaîne croisée, tout QtTest se bloque au premier
# pthread_create.
find_program(LANTERNO_QEMU NAMES ${lanterno_qemu} ${lanterno_qemu}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LANTERNO_QEMU})
