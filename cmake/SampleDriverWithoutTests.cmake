# The sample driver image, build/examples/KESTRIN.SYS in a build without the tests (the light
# run command's): the writer and the fixture builder it uses need no GoogleTest. A build with
# the tests makes the same file from tests/ui.
add_library(morvex_driver_fixture STATIC ${PROJECT_SOURCE_DIR}/tests/support/DriverFixture.cpp)
target_include_directories(morvex_driver_fixture PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(morvex_driver_fixture PUBLIC morvex_core)

add_executable(morvex_make_sample ${PROJECT_SOURCE_DIR}/tests/ui/MakeSampleDriver.cpp)
target_link_libraries(morvex_make_sample PRIVATE morvex_driver_fixture)
set(MORVEX_SAMPLE_DRIVER ${CMAKE_BINARY_DIR}/examples/KESTRIN.SYS)
add_custom_command(
    OUTPUT ${MORVEX_SAMPLE_DRIVER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/examples
    COMMAND morvex_make_sample ${MORVEX_SAMPLE_DRIVER}
    DEPENDS morvex_make_sample
    COMMENT "Writing the sample driver image examples/KESTRIN.SYS")
add_custom_target(morvex_sample_driver ALL DEPENDS ${MORVEX_SAMPLE_DRIVER})
