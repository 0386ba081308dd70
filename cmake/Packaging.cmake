# What a user downloads: the Windows build makes a zip of the programs, the
# DLLs and their documents; the native build makes a .deb of the Linux tool.
# `make package` runs CPack in both and copies the files to dist/. The
# version is the project's, from the top CMakeLists.txt only.
include_guard(GLOBAL)

set(CPACK_PACKAGE_VENDOR "${CORVELLA_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${CORVELLA_PUBLISHER} <${CORVELLA_CONTACT}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${CORVELLA_HOMEPAGE}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clipboard extender for the Windows desktop")

# corvella_hot_key_table(<README.md> <variable>)
# The README's table of hot keys ("| key | what happens |") as plain text for
# README.txt: one key a line, its text beside it, wrapped at 76 columns.
function(corvella_hot_key_table readme out)
  file(STRINGS ${readme} lines ENCODING UTF-8)
  set(table "")
  set(inside OFF)
  foreach(line IN LISTS lines)
    if(line STREQUAL "| key | what happens |")
      set(inside ON)
      continue()
    endif()
    if(NOT inside OR line MATCHES "^\\|[-|]+\\|$")
      continue()
    endif()
    if(NOT line MATCHES "^\\| (.+) \\| (.+) \\|$")
      break()
    endif()
    set(key "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    foreach(part key text)
      string(REPLACE "`" "" ${part} "${${part}}")
      string(REPLACE "…" "..." ${part} "${${part}}")
    endforeach()
    string(LENGTH "${key}" width)
    if(width GREATER 14)
      message(FATAL_ERROR "README.md: the hot key '${key}' is wider than README.txt's column")
    endif()
    string(REPEAT " " 16 indent)
    string(SUBSTRING "  ${key}${indent}" 0 18 start)
    # The table's own semicolons apart from the list's.
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE " " ";" words "${text}")
    set(row "${start}")
    set(length 18)
    set(first ON)
    foreach(word IN LISTS words)
      string(REPLACE "<semicolon>" ";" shown "${word}")
      string(LENGTH "${shown}" n)
      math(EXPR after "${length} + 1 + ${n}")
      if(NOT first AND after GREATER 76)
        string(APPEND row "\n                  ${word}")
        math(EXPR length "18 + ${n}")
      elseif(first)
        string(APPEND row "${word}")
        math(EXPR length "${length} + ${n}")
      else()
        string(APPEND row " ${word}")
        math(EXPR length "${length} + 1 + ${n}")
      endif()
      set(first OFF)
    endforeach()
    string(REPLACE "<semicolon>" ";" row "${row}")
    string(APPEND table "${row}\n")
  endforeach()
  if(table STREQUAL "")
    message(FATAL_ERROR "README.md: no table '| key | what happens |' of the hot keys")
  endif()
  # configure_file makes the template's line ends CR LF, not a value's.
  string(REGEX REPLACE "\n$" "" table "${table}")
  string(REPLACE "\n" "\r\n" table "${table}")
  set(${out} "${table}" PARENT_SCOPE)
endfunction()

# corvella_runtime_versions()
# The versions of the run-times that the cross build links into every file,
# for the third-party notices: GCC's (Debian's MinGW-w64 compilers name only
# its major version, the package the whole) and MinGW-w64's, from its header.
macro(corvella_runtime_versions)
  execute_process(COMMAND dpkg-query -W -f=\${Version} gcc-mingw-w64-i686-posix-runtime
                  OUTPUT_VARIABLE gcc_package ERROR_QUIET)
  if(gcc_package MATCHES "^([0-9.]+)-")
    set(CORVELLA_GCC_VERSION "${CMAKE_MATCH_1} (Debian's gcc-mingw-w64 ${gcc_package})")
  else()
    set(CORVELLA_GCC_VERSION "${CMAKE_CXX_COMPILER_VERSION}")
  endif()
  find_file(mingw_mac _mingw_mac.h PATH_SUFFIXES include NO_CACHE)
  set(CORVELLA_MINGW_VERSION "")
  foreach(part MAJOR MINOR BUGFIX)
    file(STRINGS "${mingw_mac}" define REGEX "#define __MINGW64_VERSION_${part} [0-9]+")
    string(REGEX MATCH "[0-9]+$" number "${define}")
    if(number STREQUAL "")
      message(FATAL_ERROR "no MinGW-w64 version in '${mingw_mac}'")
    endif()
    list(APPEND CORVELLA_MINGW_VERSION ${number})
  endforeach()
  list(JOIN CORVELLA_MINGW_VERSION "." CORVELLA_MINGW_VERSION)
endmacro()

get_property(corvella_shipped GLOBAL PROPERTY CORVELLA_DIST_TARGETS)
if(CORVELLA_WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME corvella)
  set(CPACK_PACKAGE_FILE_NAME corvella-${PROJECT_VERSION}-win32)
  # One folder of that name in the archive: unpacked, it stays together.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  foreach(t ${corvella_shipped})
    install(FILES $<TARGET_FILE:${t}> DESTINATION .)
  endforeach()
  # The user's texts, with Windows line ends for any editor a user may open
  # them in: README.txt from its source in packaging/ with the hot-key table
  # of the repository's README.md, the licence, the third-party notices with
  # the versions of the run-times this build links in.
  set(readme_md ${PROJECT_SOURCE_DIR}/README.md)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_md})
  corvella_hot_key_table(${readme_md} CORVELLA_HOT_KEYS)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  corvella_runtime_versions()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt @ONLY
                 NEWLINE_STYLE CRLF)
  set(CORVELLA_USER_TEXTS README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
  foreach(text ${CORVELLA_USER_TEXTS})
    install(FILES ${CMAKE_BINARY_DIR}/${text} DESTINATION .)
  endforeach()
  set(CORVELLA_PACKAGE_FILE ${CPACK_PACKAGE_FILE_NAME}.zip)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME corvella-sqlfmt)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE corvella_deb_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT corvella_deb_arch)
    set(corvella_deb_arch amd64)
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${corvella_deb_arch})
  # The Debian revision is the one of the changelog's newest entry, whose
  # version must be the project's.
  set(changelog ${PROJECT_SOURCE_DIR}/packaging/deb/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(STRINGS ${changelog} newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^corvella-sqlfmt \\(([0-9.]+)-([0-9]+)\\)")
    message(FATAL_ERROR "packaging/deb/changelog: no 'corvella-sqlfmt (VERSION-REVISION)' entry first")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(WARNING "packaging/deb/changelog: the newest entry is ${CMAKE_MATCH_1}, the project ${PROJECT_VERSION}; "
                    "add an entry for ${PROJECT_VERSION}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
  set(CORVELLA_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  set(CPACK_PACKAGE_FILE_NAME corvella-sqlfmt_${CORVELLA_DEB_VERSION}_${corvella_deb_arch})
  set(CPACK_DEBIAN_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}.deb)
  set(CPACK_DEBIAN_PACKAGE_NAME corvella-sqlfmt)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${CORVELLA_HOMEPAGE}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Oracle SQL formatter for the command line")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "corvella-sqlfmt lays out Oracle SQL statements with one clause per line,
indented subqueries and lower-case keywords: the formatter of Corvella's
SQL plug-in, reading files, folders or standard input, in place, as a
check or as a diff, with a project's settings file.")
  # Linked to the system's shared run-times, as Debian ships programs (the
  # wheel carries the static build).
  install(TARGETS corvella-sqlfmt-shared RUNTIME DESTINATION bin)
  set(doc ${CMAKE_BINARY_DIR}/deb-doc)
  # The licence in Debian's machine-readable form: the text indented by one
  # blank, its empty lines a lone dot.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" ignored "${licence}")
  set(CORVELLA_COPYRIGHT "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  set(CORVELLA_LICENSE_TEXT " ${licence}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/copyright.in ${doc}/copyright @ONLY)
  install(FILES ${doc}/copyright DESTINATION share/doc/corvella-sqlfmt)
  # gzip -n: the same text gives the same bytes, whenever it is packed.
  set(man ${PROJECT_SOURCE_DIR}/tools/corvella-sqlfmt.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/corvella-sqlfmt.1.gz
                     COMMAND gzip -9n -c ${man} > ${CMAKE_BINARY_DIR}/corvella-sqlfmt.1.gz
                     DEPENDS ${man} VERBATIM)
  add_custom_command(OUTPUT ${doc}/changelog.Debian.gz
                     COMMAND gzip -9n -c ${changelog} > ${doc}/changelog.Debian.gz
                     DEPENDS ${changelog} VERBATIM)
  add_custom_target(corvella_deb_texts ALL DEPENDS ${CMAKE_BINARY_DIR}/corvella-sqlfmt.1.gz ${doc}/changelog.Debian.gz)
  install(FILES ${CMAKE_BINARY_DIR}/corvella-sqlfmt.1.gz DESTINATION share/man/man1)
  install(FILES ${doc}/changelog.Debian.gz DESTINATION share/doc/corvella-sqlfmt)
  set(CORVELLA_PACKAGE_FILE ${CPACK_DEBIAN_FILE_NAME})
endif()
# Where `make package` leaves the file, for the tests of the release.
set(CORVELLA_PACKAGE_PATH ${PROJECT_SOURCE_DIR}/dist/${CORVELLA_PACKAGE_FILE})
include(CPack)
if(CORVELLA_WIN32)
  # The per-user MSI and its winget manifests, from the same files as the zip.
  include(${PROJECT_SOURCE_DIR}/cmake/Installer.cmake)
endif()
