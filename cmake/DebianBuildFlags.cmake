# Debian's build flags for the package build, read from dpkg-buildflags with every hardening
# feature on; the deb preset includes this file right after project(), before any target.
find_program(MORVEX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${MORVEX_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE morvex_deb_${kind}
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
string(APPEND CMAKE_CXX_FLAGS " ${morvex_deb_CPPFLAGS} ${morvex_deb_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${morvex_deb_LDFLAGS}")
message(STATUS "Debian build flags: ${CMAKE_CXX_FLAGS} | ${CMAKE_EXE_LINKER_FLAGS}")
