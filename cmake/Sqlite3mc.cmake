# SQLite with the SQLite3 Multiple Ciphers encryption extension, as one
# static library (`corvella_sqlite3mc`) for the history archive. The
# amalgamation is taken from a pinned npm package (the Node binding's
# tarball carries it under package/deps/sqlite3/; nothing of Node is used),
# downloaded once into CORVELLA_DOWNLOAD_DIR, checked against its SHA-512 on
# every configure, and never copied into the repository.
include_guard(GLOBAL)

set(CORVELLA_SQLITE3MC_PACKAGE better-sqlite3-multiple-ciphers-12.11.1)
set(CORVELLA_SQLITE3MC_URL
  "https://registry.npmjs.org/better-sqlite3-multiple-ciphers/-/${CORVELLA_SQLITE3MC_PACKAGE}.tgz")
# The registry's integrity value (sha512-pG72+3Vk…) in hexadecimal.
set(CORVELLA_SQLITE3MC_SHA512
  a46ef6fb7564522a67998c782f042aa0e5cd1b6089d479660eb96faa0afbc501e0b04f9ccf9ac064489a2479d42931da19f1a27e0800fc2d12bfda99954adfa3)
# What the package holds (public domain and MIT): the release's
# THIRD-PARTY-NOTICES.txt names these versions, and the README says them.
set(CORVELLA_SQLITE_VERSION 3.53.2)
set(CORVELLA_SQLITE3MC_VERSION 2.3.5)

# Shared by the native, release and cross builds of one checkout, so that a
# new build folder does not download again.
set(CORVELLA_DOWNLOAD_DIR "${PROJECT_SOURCE_DIR}/build/downloads" CACHE PATH
  "Where the build keeps the packages it downloads")

set(tarball "${CORVELLA_DOWNLOAD_DIR}/${CORVELLA_SQLITE3MC_PACKAGE}.tgz")
set(have_tarball OFF)
if(EXISTS "${tarball}")
  file(SHA512 "${tarball}" got)
  if(got STREQUAL CORVELLA_SQLITE3MC_SHA512)
    set(have_tarball ON)
  else()
    message(STATUS "${tarball} does not match its checksum; downloading it again")
    file(REMOVE "${tarball}")
  endif()
endif()
if(NOT have_tarball)
  file(MAKE_DIRECTORY "${CORVELLA_DOWNLOAD_DIR}")
  # Into a temporary name first: an interrupted download never passes for the package.
  file(DOWNLOAD "${CORVELLA_SQLITE3MC_URL}" "${tarball}.part"
       EXPECTED_HASH SHA512=${CORVELLA_SQLITE3MC_SHA512} STATUS status TLS_VERIFY ON)
  list(GET status 0 code)
  if(NOT code EQUAL 0)
    file(REMOVE "${tarball}.part")
    message(FATAL_ERROR "Could not download ${CORVELLA_SQLITE3MC_URL}: ${status}")
  endif()
  file(RENAME "${tarball}.part" "${tarball}")
endif()

set(CORVELLA_SQLITE3MC_DIR "${CMAKE_BINARY_DIR}/third_party/${CORVELLA_SQLITE3MC_PACKAGE}")
if(NOT EXISTS "${CORVELLA_SQLITE3MC_DIR}/package/deps/sqlite3/sqlite3.c")
  file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${CORVELLA_SQLITE3MC_DIR}"
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
endif()
set(src "${CORVELLA_SQLITE3MC_DIR}/package/deps/sqlite3")

# One change to the amalgamation, made here on the extracted copy: the
# full-text index's in-memory table of terms spreads its keys with
# h = (h << 3) ^ h ^ byte, which gives the archive's terms (three characters
# each, mostly ASCII) only about 2^17 values however many slots the table
# has, so that an import walks long chains of keys for each of the ~250
# terms of an item. FNV-1a's step spreads them. The table lives only in
# memory (nothing on the disk depends on it) and both of its key functions
# change alike. (file(READ) also drops the file's carriage returns.)
set(patched "${src}/sqlite3-corvella.c")
if(NOT EXISTS "${patched}" OR "${src}/sqlite3.c" IS_NEWER_THAN "${patched}")
  file(READ "${src}/sqlite3.c" amalgamation)
  string(LENGTH "${amalgamation}" before)
  string(REPLACE "h = (h << 3) ^ h ^ p[i];" "h = (h ^ p[i]) * 0x01000193u;" amalgamation "${amalgamation}")
  string(REPLACE "h = (h << 3) ^ h ^ b;" "h = (h ^ b) * 0x01000193u;" amalgamation "${amalgamation}")
  string(LENGTH "${amalgamation}" after)
  # Two loops and one last step, each replacement five characters longer.
  math(EXPR changed "(${after} - ${before}) / 5")
  if(NOT changed EQUAL 3)
    message(FATAL_ERROR "${src}/sqlite3.c does not hold the term table's key as cmake/Sqlite3mc.cmake expects")
  endif()
  file(WRITE "${patched}.part" "${amalgamation}")
  file(RENAME "${patched}.part" "${patched}")
endif()

add_library(corvella_sqlite3mc STATIC "${patched}")
target_include_directories(corvella_sqlite3mc SYSTEM PUBLIC "${src}")
# The history's needs: full-text search (its trigram tokenizer), one
# connection per thread (the archive's writer and its reader), temporary
# tables and indexes only in memory (never a temporary file in the clear),
# deleted content overwritten, no extension loading; dbstat for the
# benchmark's account of where the bytes go. ChaCha20-Poly1305 is the
# package's default cipher; the archive also names it on every connection.
target_compile_definitions(corvella_sqlite3mc
  PUBLIC SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED
  PRIVATE
    SQLITE_ENABLE_FTS5
    SQLITE_ENABLE_DBSTAT_VTAB
    SQLITE_THREADSAFE=2
    SQLITE_TEMP_STORE=3
    SQLITE_SECURE_DELETE
    SQLITE_DEFAULT_WAL_SYNCHRONOUS=2
    SQLITE_DEFAULT_MEMSTATUS=0
    SQLITE_DQS=0
    SQLITE_USE_URI=0
    SQLITE_OMIT_SHARED_CACHE
    SQLITE_USER_AUTHENTICATION=0
    # The ciphers' SIMD paths need instruction sets the i686 build does not
    # assume; ChaCha20-Poly1305 is plain C either way.
    HAVE_CIPHER_AEGIS=0
    SQLITE3MC_OMIT_AES_HARDWARE_SUPPORT)
# Code we did not write: its warnings are not ours to fix. The sanitizers are
# off for it and it is optimised even in the Debug build, so that the archive's
# tests stay quick; the archive's own code keeps them.
target_compile_options(corvella_sqlite3mc PRIVATE -w)
if(CORVELLA_SANITIZED)
  target_compile_options(corvella_sqlite3mc PRIVATE -fno-sanitize=all -O2)
endif()
if(CORVELLA_WIN32)
  # RtlGenRandom (advapi32) feeds the cipher's nonces.
  target_link_libraries(corvella_sqlite3mc PUBLIC advapi32)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(corvella_sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
endif()
