# cmake --install: every library of the project and its public headers under the prefix, with a package
# config, so that another program links the engine and the subsystems with
#
#   find_package(pitchwalk REQUIRED)
#   target_link_libraries(shell PRIVATE pitchwalk::runtime pitchwalk::assets pitchwalk::entry)
#
# The targets are named for their library without the "pw_" prefix (pw_runtime -> pitchwalk::runtime,
# pw_physics_core -> pitchwalk::physics_core). The headers keep their paths from the source root
# (include/platform/scene/World.h), so #include "platform/scene/World.h" reads the same in and out of the
# tree.
# Included from the top CMakeLists.txt after every library folder has been added.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library targets of a folder and of the folders beneath it. Collected from the build tree, so a library
# added to a folder is installed without being listed here again.
function(pw_collect_libraries dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target MATCHES "^pw_" AND type MATCHES "^(STATIC_LIBRARY|INTERFACE_LIBRARY)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    pw_collect_libraries("${sub}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# In the build the source root is the include root (cmake/Warnings.cmake); installed, the include folder is.
set_property(TARGET pw_settings PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>" "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

# The library folders: every folder of PW_DIRS but app/, which is the authoring of this program, not a
# library others build on.
set(pw_installed_dirs ${PW_DIRS})
list(REMOVE_ITEM pw_installed_dirs app)
set(pw_installed_targets pw_settings)
foreach(dir IN LISTS pw_installed_dirs)
  if(EXISTS "${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    pw_collect_libraries("${PROJECT_SOURCE_DIR}/${dir}" libraries)
    list(APPEND pw_installed_targets ${libraries})
    install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${dir}
            COMPONENT pitchwalk FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()
list(REMOVE_DUPLICATES pw_installed_targets)

foreach(target IN LISTS pw_installed_targets)
  string(REGEX REPLACE "^pw_" "" exported ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${exported})
endforeach()

install(TARGETS ${pw_installed_targets} EXPORT pitchwalkTargets COMPONENT pitchwalk
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(pw_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pitchwalk)
install(EXPORT pitchwalkTargets NAMESPACE pitchwalk:: DESTINATION ${pw_config_dir} COMPONENT pitchwalk)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pitchwalkConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/pitchwalkConfig.cmake
                              INSTALL_DESTINATION ${pw_config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pitchwalkConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pitchwalkConfig.cmake ${PROJECT_BINARY_DIR}/pitchwalkConfigVersion.cmake
        DESTINATION ${pw_config_dir} COMPONENT pitchwalk)
