# Helpers shared by every directory of the project.
include_guard(GLOBAL)

# The version header, made from project(... VERSION ...): code that prints
# the version includes "corvella_version.h" and links corvella_version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvella_version.h.in
               ${PROJECT_BINARY_DIR}/generated/corvella_version.h @ONLY)
add_library(corvella_version INTERFACE)
target_include_directories(corvella_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# corvella_version_resource(<target> "<file description>")
# Gives a Windows DLL or exe a version resource; a no-op in the native build.
function(corvella_version_resource target description)
  if(NOT CORVELLA_WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(CORVELLA_RC_FILETYPE VFT_APP)
    set(suffix .exe)
  else()
    set(CORVELLA_RC_FILETYPE VFT_DLL)
    set(suffix .dll)
  endif()
  set(CORVELLA_RC_DESCRIPTION "${description}")
  get_target_property(outname ${target} OUTPUT_NAME)
  if(NOT outname)
    set(outname ${target})
  endif()
  set(CORVELLA_RC_NAME ${outname})
  set(CORVELLA_RC_FILENAME ${outname}${suffix})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# corvella_static_runtime(<target> [NATIVE])
# Links the C and C++ run-times into the file. Always in the cross build: a
# Windows program then runs from build/win32/bin, a test's scratch folder or a
# user's without MinGW's DLLs beside it. Natively only with NATIVE, and never
# under the sanitizers, whose run-times are shared libraries.
function(corvella_static_runtime target)
  cmake_parse_arguments(S "NATIVE" "" "" ${ARGN})
  if(CORVELLA_WIN32 OR (S_NATIVE AND NOT CORVELLA_SANITIZED))
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# corvella_windows_module(<target>)
# A shipped Windows DLL or exe: no MinGW runtime DLLs beside it, no lib prefix.
function(corvella_windows_module target)
  if(NOT CORVELLA_WIN32)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "")
  corvella_static_runtime(${target})
  # Shipped stripped: the static runtime's debug sections would be most of the file.
  target_link_options(${target} PRIVATE -s)
endfunction()

# corvella_add_program(<name> [WIN32] SOURCES <files...> [LIBS <libs...>] [DEPENDS <targets...>])
# A program that is not shipped: a test's helper, a driver, a benchmark, a
# generator. It includes by paths from the root and, cross-built, carries its
# run-time (corvella_static_runtime). WIN32 makes it a GUI program, with no
# console of its own. DEPENDS names what it starts or loads, built with it.
function(corvella_add_program name)
  cmake_parse_arguments(P "WIN32" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(P_WIN32)
    add_executable(${name} WIN32 ${P_SOURCES})
  else()
    add_executable(${name} ${P_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  corvella_static_runtime(${name})
  if(P_DEPENDS)
    add_dependencies(${name} ${P_DEPENDS})
  endif()
endfunction()

# corvella_add_fuzzer(<name> SOURCES <files...> [LIBS <libs...>])
# A libFuzzer target of the fuzz build, named fuzz_<what>: scripts/run-fuzz.sh
# runs every one. The build instruments all code already (the top
# CMakeLists.txt); the target adds the fuzzer's main.
function(corvella_add_fuzzer name)
  corvella_add_program(${name} ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# corvella_add_test(<name> SOURCES <files...> [LIBS <libs...>] [DEPENDS <targets...>]
#                   [LABELS <labels...>] [DESKTOP] [WRAPPER <command...>] [ARGS <args...>]
#                   [SLOW <tests...>])
# A GoogleTest program registered with ctest. In the cross build ctest runs it
# under Wine. DESKTOP marks tests that use the real keyboard, focus or clipboard
# of the one Wine desktop: those never run at the same time as each other.
# WRAPPER runs the program through a command of its own (given the program's
# path, then ARGS), e.g. one that sets up a Wine session for it alone.
# SLOW names tests of the program (Suite.Test, as --gtest_filter takes them)
# that become ctest entries of their own, labelled "slow": they run beside the
# rest, and `ctest -LE slow` (`make test-native SKIP_SLOW=1`) leaves them out.
# Such an entry whose one test skips itself (GTEST_SKIP) is skipped, not failed.
function(corvella_add_test name)
  cmake_parse_arguments(T "DESKTOP" "" "SOURCES;LIBS;DEPENDS;LABELS;WRAPPER;ARGS;SLOW" ${ARGN})
  corvella_add_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} GTest::gtest_main corvella_version
                       DEPENDS ${T_DEPENDS})
  set(labels ${T_LABELS})
  if(CORVELLA_WIN32)
    list(APPEND labels win32)
  else()
    list(APPEND labels native)
  endif()
  if(NOT T_SLOW)
    corvella_register_test(${name} ${name} "${labels}" "${T_DESKTOP}")
    return()
  endif()
  list(JOIN T_SLOW ":" slow)
  corvella_register_test(${name} ${name} "${labels}" "${T_DESKTOP}" --gtest_filter=-${slow})
  # In the cross build the entries of one program run one at a time: on
  # Windows every running copy of a program that links the hot-key library's
  # state shares its ".Clip" section, so two at once would run their commands
  # on one state.
  if(CORVELLA_WIN32)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK ${name})
  endif()
  foreach(test ${T_SLOW})
    corvella_register_test(${name}.${test} ${name} "${labels};slow" "${T_DESKTOP}" --gtest_filter=${test})
    set_tests_properties(${name}.${test} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 1 test,")
    if(CORVELLA_WIN32)
      set_property(TEST ${name}.${test} APPEND PROPERTY RESOURCE_LOCK ${name})
    endif()
  endforeach()
endfunction()

# One ctest entry of a corvella_add_test program, with the filter that follows
# (if any); reads T_WRAPPER and T_ARGS of its caller.
function(corvella_register_test entry program labels desktop)
  if(T_WRAPPER)
    add_test(NAME ${entry} COMMAND ${T_WRAPPER} $<TARGET_FILE:${program}> ${T_ARGS} ${ARGN} --gtest_color=no)
  else()
    add_test(NAME ${entry} COMMAND ${program} ${T_ARGS} ${ARGN} --gtest_color=no)
  endif()
  set_tests_properties(${entry} PROPERTIES LABELS "${labels}" TIMEOUT 300)
  if(ARGN)
    # A filter that matches no test any more would pass with nothing run.
    set_tests_properties(${entry} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
  endif()
  if(desktop)
    set_tests_properties(${entry} PROPERTIES RESOURCE_LOCK wine_desktop)
  endif()
endfunction()

# corvella_dist(<target>...)
# Marks shipped programs and DLLs; `make` copies them to dist/win32 or dist/linux.
function(corvella_dist)
  set_property(GLOBAL APPEND PROPERTY CORVELLA_DIST_TARGETS ${ARGN})
endfunction()

# Writes <build>/dist-files.txt, one shipped file per line. Called once, last.
function(corvella_write_dist_manifest)
  get_property(targets GLOBAL PROPERTY CORVELLA_DIST_TARGETS)
  set(lines "")
  foreach(t ${targets})
    string(APPEND lines "$<TARGET_FILE:${t}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/dist-files.txt CONTENT "${lines}")
endfunction()
