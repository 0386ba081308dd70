# Helpers shared by every directory of the project.
include_guard(GLOBAL)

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

# corvella_windows_module(<target>)
# A shipped Windows DLL or exe: no MinGW runtime DLLs beside it, no lib prefix.
function(corvella_windows_module target)
  if(NOT CORVELLA_WIN32)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "")
  # Shipped stripped: the static runtime's debug sections would be most of the file.
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static -s)
endfunction()

# corvella_add_test(<name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>] [DESKTOP]
#                   [WRAPPER <command...>] [ARGS <args...>])
# A GoogleTest program registered with ctest. In the cross build ctest runs it
# under Wine. DESKTOP marks tests that use the real keyboard, focus or clipboard
# of the one Wine desktop: those never run at the same time as each other.
# WRAPPER runs the program through a command of its own (given the program's
# path, then ARGS), e.g. one that sets up a Wine session for it alone.
function(corvella_add_test name)
  cmake_parse_arguments(T "DESKTOP" "" "SOURCES;LIBS;LABELS;WRAPPER;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  # Tests include product and support headers by their paths from the root.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(CORVELLA_WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}> ${T_ARGS} --gtest_color=no)
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS} --gtest_color=no)
  endif()
  set(labels ${T_LABELS})
  if(CORVELLA_WIN32)
    list(APPEND labels win32)
  else()
    list(APPEND labels native)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 300)
  if(T_DESKTOP)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_desktop)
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
