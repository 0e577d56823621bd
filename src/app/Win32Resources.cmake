# The program's Win32 resources: the version record, the string table and the icon, written
# from res/ into a resource script and compiled by windres (included by CMakeLists.txt).
# The generator reads the same resource data the dialogs are made from. It runs on the
# build machine: compiled with that machine's compiler when cross-compiling.
file(GLOB resource_data CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/res/*.cpp ${PROJECT_SOURCE_DIR}/res/*.h)
list(FILTER resource_data EXCLUDE REGEX "\\.h$")
file(GLOB resource_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/res/*.h)
set(generator_sources ${resource_data} ${CMAKE_CURRENT_SOURCE_DIR}/ResourceScript.cpp)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${generated})

if(CMAKE_CROSSCOMPILING)
    set(generator ${generated}/resource-script)
    add_custom_command(
        OUTPUT ${generator}
        COMMAND ${MORVEX_HOST_CXX} -std=c++20 -O1
                -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/res
                ${generator_sources} -o ${generator}
        DEPENDS ${generator_sources} ${resource_headers}
                ${PROJECT_SOURCE_DIR}/src/framework/Template.h
                ${PROJECT_SOURCE_DIR}/src/framework/Constants.h
        COMMENT "Building the resource script generator for the build machine"
        VERBATIM)
else()
    add_executable(morvex_resource_script ${generator_sources})
    target_link_libraries(morvex_resource_script PRIVATE morvex_warnings)
    target_include_directories(morvex_resource_script PRIVATE
        ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/res)
    set(generator morvex_resource_script)
endif()

add_custom_command(
    OUTPUT ${generated}/morvex.rc
    BYPRODUCTS ${generated}/icon-128.ico
    COMMAND ${generator} ${generated}/morvex.rc ${generated}
    DEPENDS ${generator}
    COMMENT "Writing the resource script and the icons from res/"
    VERBATIM)

add_library(morvex_win32_resources OBJECT ${generated}/morvex.rc)
# Resources are found by no symbol, so a library would never pull them in: their object
# goes straight onto the link line of every program that links the application shell (the
# program, and the dialog tests that check what Windows made of the resources).
target_link_libraries(morvex_app INTERFACE
    morvex_win32_resources $<TARGET_OBJECTS:morvex_win32_resources>)
