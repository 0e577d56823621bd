# How MORVEX ships, as the root chose with MORVEX_PACKAGE: on Windows the bundle (its checks
# are in tests/windows), on Linux the Debian package.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsBundle.cmake)
    return()
endif()

# The Debian package: `cmake --workflow --preset deb` leaves build-deb/morvex_<version>_amd64.deb.
# Both programs, a manual page each, the help page in the program's data folder (the program
# finds it from where it is), the menu entry with icons drawn from res/, and Debian's
# copyright file and changelog. Every file is written at build time from the sources, so two
# builds give the same package.
include(GNUInstallDirs)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${CMAKE_BINARY_DIR}/packaging)
find_program(MORVEX_GZIP gzip REQUIRED)

# Compressed as Debian wants it: best compression, no name or time stamp inside.
set(compressed)
foreach(pair IN ITEMS "${packaging}/morvex.1|man/morvex.1.gz"
                      "${PROJECT_SOURCE_DIR}/src/cli/morvex-cli.1|man/morvex-cli.1.gz"
                      "${packaging}/changelog|doc/changelog.Debian.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 output)
    add_custom_command(
        OUTPUT ${staged}/${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/man ${staged}/doc
        COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" gzip ${MORVEX_GZIP} ${source}
                ${staged}/${output}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND compressed ${staged}/${output})
endforeach()

# The icon sizes of the desktop's hicolor theme, drawn from the program icon in res/ by
# tools/icon-png.
set(icons)
foreach(size 16 32 48)
    list(APPEND icons ${staged}/icons/${size}x${size}/apps/morvex.png)
endforeach()
add_custom_command(
    OUTPUT ${icons}
    COMMAND morvex_icon_pngs ${staged}/icons
    DEPENDS morvex_icon_pngs
    COMMENT "Drawing the menu icons from res/"
    VERBATIM)
add_custom_target(morvex_package_files ALL DEPENDS ${compressed} ${icons})

install(FILES ${staged}/man/morvex.1.gz ${staged}/man/morvex-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/res/help/morvex.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/morvex)
install(FILES ${MORVEX_FONT_CONFIG} DESTINATION ${CMAKE_INSTALL_DATADIR}/morvex
        RENAME fonts.conf)
install(FILES ${packaging}/morvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${staged}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${packaging}/copyright ${staged}/doc/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${packaging}/morvex.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME morvex)
# Stripping leaves the compilers' .comment notes: removed too, they serve no one.
install(CODE "
    foreach(program morvex morvex-cli)
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()")

# The package's time stamps: the changelog's date, as dpkg-buildpackage does, unless the
# caller set SOURCE_DATE_EPOCH.
find_program(MORVEX_DPKG_PARSECHANGELOG dpkg-parsechangelog)
if(MORVEX_DPKG_PARSECHANGELOG)
    execute_process(
        COMMAND ${MORVEX_DPKG_PARSECHANGELOG} -l ${packaging}/changelog -S Timestamp
        OUTPUT_VARIABLE CPACK_MORVEX_SOURCE_DATE_EPOCH
        OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvex)
set(CPACK_PACKAGE_VENDOR "MORVEX maintainers")
set(CPACK_PACKAGE_CONTACT
    "MORVEX maintainers <maintainers@users.noreply.c-seed-6965e879.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "USB device table editor for the KESTRIN.SYS DOS driver")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${packaging}/description.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Non-native: the Debian revision after the version; lintian then wants changelog.Debian.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 libraries and the rest of Depends from dpkg-shlibdeps (needs dpkg-dev, file).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Vendor and product names come from usb.ids; the dialogs name Wine's Tahoma.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "usb.ids, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
