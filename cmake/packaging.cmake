# The Debian package: the documents Debian asks for in /usr/share/doc/rigdx and the CPack
# settings. The version is the project's, the release date RIGDX_RELEASE_DATE (YYYY-MM-DD).

# The maintainer named in the package and its changelog. Debian's tools take DEBFULLNAME and
# DEBEMAIL; without them a placeholder address stands that whoever publishes the package
# replaces: cmake -DRIGDX_MAINTAINER="Name <address>".
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(rigdx_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
    set(rigdx_default_maintainer "rigdx maintainers <rigdx-maintainers@example.org>")
endif()
set(RIGDX_MAINTAINER "${rigdx_default_maintainer}" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
if(NOT RIGDX_MAINTAINER MATCHES "^[^<>]+ <[^<> @]+@[^<> @]+\\.[^<> @]+>$")
    message(FATAL_ERROR "RIGDX_MAINTAINER must read Name <user@host.domain>, not \"${RIGDX_MAINTAINER}\"")
endif()

# RIGDX_RELEASE_DATE in the form of a Debian changelog ("Mon, 21 Dec 2026 00:00:00 +0000").
function(rigdx_changelog_date date out)
    if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "RIGDX_RELEASE_DATE must read YYYY-MM-DD, not \"${date}\"")
    endif()
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    # The day of the week by Sakamoto's method, 0 for Sunday.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${month} - 1")
    list(GET offsets ${index} offset)
    set(y ${year})
    if(month LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekdayName)
    list(GET months ${index} monthName)
    set(${out} "${weekdayName}, ${CMAKE_MATCH_3} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
rigdx_changelog_date(${RIGDX_RELEASE_DATE} RIGDX_CHANGELOG_DATE)

# A native package keeps its changelog as changelog.gz; only the newest entry is configured
# (version, maintainer, date), older entries are plain text below it.
set(rigdx_doc ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
configure_file(${PROJECT_SOURCE_DIR}/doc/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_BINARY_DIR}/doc/changelog > ${PROJECT_BINARY_DIR}/doc/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/doc/copyright
    DESTINATION ${rigdx_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_CONTACT "${RIGDX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven station controller for ICOM CI-V transceivers")
set(CPACK_PACKAGE_DESCRIPTION [[
rigdx runs in a terminal and drives an ICOM transceiver or receiver over a
CI-V serial line (the IC-735 by default; HF, VHF/UHF and receivers such as
the IC-7300, IC-9700 and IC-R8600 by a line in the station folder): tuning,
mode, memory channels, VFO A and B, and a status line that shows what the
transceiver reports. It keeps a station directory of up to 500 named
frequencies to browse, tune to, edit, load into memory channels and scan,
and offers a dumb terminal on a second serial port. It can share the rig
with WSJT-X, fldigi, gpredict and loggers through Hamlib's NET rigctl
protocol on a local port.

The package also holds rigdx-sim, a simulated transceiver on a
pseudo-terminal for trying the controller without a radio; rigdx-doctor,
which checks the serial ports of a station folder; rigdx-dir, which
converts the station directory to and from the CSV files of CHIRP and
gqrx and imports the EiBi shortwave broadcast schedule; rigdx-mkscreen,
which builds the screen pictures; and a ready station folder to copy.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Stripped as dh_strip strips, after staging (CPACK_STRIP_FILES would leave .comment).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_programs.cmake)
set(CPACK_RIGDX_STRIP ${CMAKE_STRIP})
set(CPACK_RIGDX_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
