# The Windows bundle, build-win32/MORVEX-<version>-win32.zip: both programs, the help page,
# MORVEX's licence, the USB ID database with its licence, and a README, all at the top of the
# archive. The
# entries are sorted and carry the changelog's date, so the same build gives the same bytes.
set(bundle_name MORVEX-${PROJECT_VERSION}-win32)
set(bundle_zip ${CMAKE_BINARY_DIR}/${bundle_name}.zip)
set(MORVEX_WINDOWS_BUNDLE ${bundle_zip})
set(bundle_stage ${CMAKE_BINARY_DIR}/bundle)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)

# Debian's copy of the database: the real file, not the symlinks to it (file(COPY) would copy
# a symlink that dangles in the archive). Found outside the cross build's root on purpose.
find_file(MORVEX_USB_IDS usb.ids
          PATHS /usr/share/hwdata /usr/share/misc /var/lib/usbutils
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(MORVEX_USB_IDS_COPYRIGHT copyright PATHS /usr/share/doc/usb.ids
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MORVEX_USB_IDS OR NOT MORVEX_USB_IDS_COPYRIGHT)
    message(FATAL_ERROR "The Windows bundle needs usb.ids and its copyright file: install the "
                        "Debian package usb.ids")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${MORVEX_USB_IDS} ${MORVEX_USB_IDS_COPYRIGHT} ${packaging}/changelog)
configure_file(${MORVEX_USB_IDS} ${bundle_stage}/usb.ids COPYONLY)

# The licence: Debian's copyright file offers GPL-2+ or BSD-3-Clause; the bundle takes the
# BSD licence, whose whole text that file holds, with the database's maintainer and version.
file(STRINGS ${MORVEX_USB_IDS} usb_ids_header LIMIT_COUNT 20 REGEX "^#")
set(usb_ids_about "")
foreach(line IN LISTS usb_ids_header)
    if(line MATCHES "^#[ \t]*(Maintained by .*|Version: .*|Date: .*)$")
        string(APPEND usb_ids_about "${CMAKE_MATCH_1}\n")
    endif()
endforeach()
file(READ ${MORVEX_USB_IDS_COPYRIGHT} usb_ids_copyright)
string(FIND "${usb_ids_copyright}" "Copyright (c) The Regents" bsd_start)
string(FIND "${usb_ids_copyright}" "SUCH DAMAGE." bsd_end)
if(bsd_start LESS 0 OR bsd_end LESS bsd_start OR NOT usb_ids_about MATCHES "Version: ")
    message(FATAL_ERROR "${MORVEX_USB_IDS_COPYRIGHT} or ${MORVEX_USB_IDS} is not laid out as "
                        "expected: no BSD licence text or no Version line")
endif()
math(EXPR bsd_length "${bsd_end} + 12 - ${bsd_start}")
string(SUBSTRING "${usb_ids_copyright}" ${bsd_start} ${bsd_length} usb_ids_bsd)
string(REGEX REPLACE "\n  " "\n" usb_ids_bsd "${usb_ids_bsd}")
file(WRITE ${CMAKE_BINARY_DIR}/usb.ids-LICENSE.in
"usb.ids: the list of USB IDs, from http://www.linux-usb.org/usb-ids.html
${usb_ids_about}
Its contents may be distributed under the terms of either the GNU General
Public License (version 2 or later) or the 3-clause BSD License. This copy
is distributed under the 3-clause BSD License:

${usb_ids_bsd}
")
# Texts with CR LF line ends: Windows XP's Notepad shows LF-only text as one line.
configure_file(${CMAKE_BINARY_DIR}/usb.ids-LICENSE.in ${bundle_stage}/usb.ids-LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${packaging}/README-win32.txt ${bundle_stage}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${bundle_stage}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/res/help/morvex.html ${bundle_stage}/morvex.html COPYONLY)

file(STRINGS ${packaging}/changelog release_line REGEX "^ -- .*  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*  " "" release_date "${release_line}")

# Info-ZIP's zip without extra attributes (-X: no owner, no access or change times) stores
# just each file's modification time, set to the release date, in UTC.
find_program(MORVEX_ZIP zip REQUIRED)
find_program(MORVEX_TOUCH touch REQUIRED)
set(bundle_files LICENSE.txt MORVEX.EXE README.txt morvex-cli.exe morvex.html usb.ids usb.ids-LICENSE.txt)
add_custom_command(
    OUTPUT ${bundle_zip}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:morvex> ${bundle_stage}/MORVEX.EXE
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:morvex-cli> ${bundle_stage}/morvex-cli.exe
    COMMAND ${MORVEX_TOUCH} -d "${release_date}" ${bundle_files}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${bundle_zip}
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${MORVEX_ZIP} -q -X -D -9 ${bundle_zip} ${bundle_files}
    WORKING_DIRECTORY ${bundle_stage}
    DEPENDS morvex morvex-cli ${bundle_stage}/LICENSE.txt ${bundle_stage}/README.txt ${bundle_stage}/morvex.html
            ${bundle_stage}/usb.ids ${bundle_stage}/usb.ids-LICENSE.txt
    COMMENT "Packing ${bundle_name}.zip"
    VERBATIM)
add_custom_target(morvex_windows_bundle ALL DEPENDS ${bundle_zip})
