# The Windows installer: `make package` builds target `installer`, which makes
#   package/corvella-<version>-win32.msi  with wixl (msitools) from
#                                         packaging/corvella.wxs and the shipped files,
#   package/winget/                       its winget manifests,
#   msi-test/corvella-<next>-win32.msi    the same files as a later version, for the
#                                         release test's upgrade.
# Included by Packaging.cmake in the cross build, after the zip's texts exist.
include_guard(GLOBAL)

find_program(CORVELLA_WIXL wixl)
set(wxs ${PROJECT_SOURCE_DIR}/packaging/corvella.wxs)
# The upgrade code stands once, in the installer's source.
file(STRINGS ${wxs} upgrade_line REGEX "UpgradeCode=\"[0-9A-Fa-f-]+\"")
string(REGEX MATCH "UpgradeCode=\"([0-9A-Fa-f-]+)\"" upgrade_line "${upgrade_line}")
set(upgrade_guid ${CMAKE_MATCH_1})
string(TOUPPER "{${upgrade_guid}}" CORVELLA_UPGRADE_CODE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wxs})

# Each version's product code follows from the upgrade code and the version:
# the same for every build of one version, another for the next.
function(corvella_product_code version out)
  string(UUID code NAMESPACE ${upgrade_guid} NAME "Corvella ${version}" TYPE SHA1 UPPER)
  set(${out} "{${code}}" PARENT_SCOPE)
endfunction()
corvella_product_code(${PROJECT_VERSION} CORVELLA_PRODUCT_CODE)
math(EXPR next_patch "${PROJECT_VERSION_PATCH} + 1")
set(CORVELLA_NEXT_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch})
corvella_product_code(${CORVELLA_NEXT_VERSION} next_product_code)

# The installed files: every shipped program and DLL, and the zip's texts.
# Written by the build, since the programs' paths are only known then.
set(components "")
set(refs "")
macro(corvella_msi_file id name source)
  string(APPEND components "      <Component Id=\"${id}\" Guid=\"*\">\n"
         "        <File Id=\"${id}\" Name=\"${name}\" Source=\"${source}\" KeyPath=\"yes\"/>\n"
         "      </Component>\n")
  string(APPEND refs "      <ComponentRef Id=\"${id}\"/>\n")
endmacro()
# wixl takes no absolute paths: every source is named from the build folder,
# where it runs.
function(corvella_msi_path path out)
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${path})
  set(${out} ${relative} PARENT_SCOPE)
endfunction()
get_property(shipped GLOBAL PROPERTY CORVELLA_DIST_TARGETS)
corvella_msi_path(${CMAKE_RUNTIME_OUTPUT_DIRECTORY} bin)
foreach(t ${shipped})
  string(MAKE_C_IDENTIFIER "file_${t}" id)
  corvella_msi_file(${id} "$<TARGET_FILE_NAME:${t}>" "${bin}/$<TARGET_FILE_NAME:${t}>")
endforeach()
foreach(text ${CORVELLA_USER_TEXTS})
  string(MAKE_C_IDENTIFIER "file_${text}" id)
  corvella_msi_file(${id} ${text} ${text})
endforeach()
set(files_wxs ${CMAKE_BINARY_DIR}/msi-files.wxs)
file(GENERATE OUTPUT ${files_wxs} CONTENT "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">
  <Fragment>
    <DirectoryRef Id=\"INSTALLFOLDER\">
${components}    </DirectoryRef>
    <ComponentGroup Id=\"ProgramFiles\">
${refs}    </ComponentGroup>
  </Fragment>
</Wix>
")

set(CORVELLA_MSI ${CMAKE_BINARY_DIR}/package/corvella-${PROJECT_VERSION}-win32.msi)
set(CORVELLA_UPGRADE_MSI ${CMAKE_BINARY_DIR}/msi-test/corvella-${CORVELLA_NEXT_VERSION}-win32.msi)
corvella_msi_path(${PROJECT_SOURCE_DIR}/host/win32/corvella.ico icon)
find_program(CORVELLA_MSIBUILD msibuild)
# What wixl cannot write, added to each package with msitools' msibuild: the
# Environment table of the optional PATH entry ("=-": set at install, taken
# out at removal; "[~];" after what the user's PATH holds; no "*": the
# user's environment), and the standard actions that write and remove it, at
# the places Windows Installer's own sequence gives them.
set(environment_idt ${PROJECT_SOURCE_DIR}/packaging/msi-environment.idt)
set(environment_actions
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)")
function(corvella_msi_add_environment msi out)
  set(commands COMMAND ${CORVELLA_MSIBUILD} ${msi} -i ${environment_idt})
  foreach(query ${environment_actions})
    list(APPEND commands COMMAND ${CORVELLA_MSIBUILD} ${msi} -q "${query}")
  endforeach()
  set(${out} ${commands} PARENT_SCOPE)
endfunction()
corvella_msi_add_environment(${CORVELLA_MSI} add_environment)
corvella_msi_add_environment(${CORVELLA_UPGRADE_MSI} add_upgrade_environment)

if(CORVELLA_WIXL AND CORVELLA_MSIBUILD)
  set(wixl ${CORVELLA_WIXL} -D Publisher=${CORVELLA_PUBLISHER} -D IconFile=${icon})
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package ${CMAKE_BINARY_DIR}/msi-test
    COMMAND ${wixl} -D Version=${PROJECT_VERSION} -D ProductCode=${CORVELLA_PRODUCT_CODE}
            -o ${CORVELLA_MSI} ${wxs} ${files_wxs}
    ${add_environment}
    COMMAND ${wixl} -D Version=${CORVELLA_NEXT_VERSION} -D ProductCode=${next_product_code}
            -o ${CORVELLA_UPGRADE_MSI} ${wxs} ${files_wxs}
    ${add_upgrade_environment}
    COMMAND ${CMAKE_COMMAND} -DMSI=${CORVELLA_MSI} -DVERSION=${PROJECT_VERSION} -DPUBLISHER=${CORVELLA_PUBLISHER}
            -DPRODUCT_CODE=${CORVELLA_PRODUCT_CODE} -DUPGRADE_CODE=${CORVELLA_UPGRADE_CODE}
            -DOUT=${CMAKE_BINARY_DIR}/package/winget -P ${PROJECT_SOURCE_DIR}/packaging/winget.cmake
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Building corvella-${PROJECT_VERSION}-win32.msi and its winget manifests"
    VERBATIM)
  add_dependencies(installer ${shipped})
else()
  add_custom_target(installer COMMAND ${CMAKE_COMMAND} -E echo "installer: wixl or msibuild is missing; scripts/setup.sh installs msitools"
                    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()
