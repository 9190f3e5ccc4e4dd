# Toolchain for the 32-bit Windows build of the gauge module: the i686 MinGW-w64 cross compiler of
# Debian (g++-mingw-w64-i686), in its win32 thread model, so nothing needs libwinpthread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(EHSI_MINGW_TRIPLE i686-w64-mingw32)

# Debian installs both thread models; the win32 one needs no threading library at run time.
find_program(CMAKE_C_COMPILER NAMES ${EHSI_MINGW_TRIPLE}-gcc-win32 ${EHSI_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${EHSI_MINGW_TRIPLE}-g++-win32 ${EHSI_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${EHSI_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${EHSI_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${EHSI_MINGW_TRIPLE}-ranlib REQUIRED)
find_program(EHSI_MINGW_OBJDUMP NAMES ${EHSI_MINGW_TRIPLE}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${EHSI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
