# The one list of the program's sources, for the binary, the tests and the
# fuzz targets. VUM_TOP is the top of the source tree.
#   VUM_SYS_SOURCES   the platform layer (sys/posix): the system's base
#                     services on POSIX, behind the service table
#   VUM_CORE_SOURCES  the program's parts above it, without the entry point
#   VUM_MAIN_SOURCE   the entry point
file(GLOB VUM_SYS_SOURCES CONFIGURE_DEPENDS ${VUM_TOP}/sys/posix/*.cpp)
file(GLOB VUM_CORE_SOURCES CONFIGURE_DEPENDS
  ${VUM_TOP}/frame/*.cpp
  ${VUM_TOP}/cmdline/*.cpp
  ${VUM_TOP}/splitter/*.cpp
  ${VUM_TOP}/console/*.cpp
  ${VUM_TOP}/sys/*.cpp
  ${VUM_TOP}/logged/*.cpp
  ${VUM_TOP}/viewer/*.cpp)
set(VUM_MAIN_SOURCE ${VUM_TOP}/frame/main.cpp)
list(REMOVE_ITEM VUM_CORE_SOURCES ${VUM_MAIN_SOURCE})
