# Cross toolchain: 32-bit Windows with mingw-w64, the product's own target. This machine
# cannot run 32-bit code, so this build is compiled, linked and checked from outside only.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MORVEX_MINGW_TRIPLE i686-w64-mingw32)

# The shipped programs run on Windows XP SP3 and later. The win32 thread model keeps
# winpthread out, and with it imports XP lacks (GetTickCount64); the headers hide every API
# newer than XP, so using one fails to compile; the PE header asks for no newer loader. No
# time stamp in the PE header, so the same sources give the same bytes.
set(CMAKE_SYSTEM_VERSION 5.1)
set(MORVEX_MINGW_THREADS win32)
set(MORVEX_MINGW_FLAGS "-D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(MORVEX_MINGW_LINKER_FLAGS "-Wl,--major-os-version,5 -Wl,--minor-os-version,1")
string(APPEND MORVEX_MINGW_LINKER_FLAGS
       " -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,1 -Wl,--no-insert-timestamp")
# Optimised builds are optimised across files at link time: MORVEX.EXE must fit in 256 KiB,
# and seen whole, the program sheds code no path reaches and inlines across its files. One link
# partition, because this compiler fails with an internal error when it splits the program
# (in binds_to_current_def_p, on comdat data shared between partitions). The replaced library
# pieces in src/app still win: they are ordinary objects the linker sees before the library.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON)
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
string(APPEND MORVEX_MINGW_LINKER_FLAGS " -flto-partition=one")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
