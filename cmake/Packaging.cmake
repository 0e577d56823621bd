# How MORVEX ships: the checks of the 32-bit Windows programs (and, on Linux, the Debian package).

# The i686 build is the shipped Windows build: its programs are checked from the outside on
# the build machine, which cannot run them. Its GoogleTest suites need the posix thread model
# that this build leaves out, so these checks are its only tests.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND TARGET morvex AND TARGET morvex-cli)
    enable_testing()
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
endif()
