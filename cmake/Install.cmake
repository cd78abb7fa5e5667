# cmake --install: the program and its data, and every library of the project with its public headers and a
# package, so that another program links the subsystems it needs with
#
#   find_package(pitchwalk REQUIRED COMPONENTS content assets)      # or no COMPONENTS: all of them
#   target_link_libraries(tool PRIVATE pitchwalk::content pitchwalk::assets)
#
# or with pkg-config (pitchwalk-content.pc, ..., pitchwalk.pc for all). Each library is a component named for
# it without the "pw_" prefix (pw_physics_core -> pitchwalk::physics_core), but pw_app, which is installed as
# pitchwalk::experience. A component brings the components it links and finds only the outside packages
# that they link: the map below (PW_PACKAGE_DEPENDENCIES) names, for each outside target a library links, how
# a consumer finds it. The targets require C++20 of whoever links them (cxx_std_20).
#
# Installed tree:
#   bin/pitchwalk                          the program; it finds its data at ../share/pitchwalk
#   share/pitchwalk/{content,resources,coordinates}
#   include/pitchwalk/<layer>/...h         the public headers, their paths kept from the source root; the
#                                          targets' include folder is include/pitchwalk, so an #include
#                                          "platform/scene/World.h" reads the same in and out of the tree
#   lib/libpw_*.a, lib/cmake/pitchwalk/, lib/pkgconfig/pitchwalk*.pc
# Included from the top CMakeLists.txt after every library folder has been added.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The outside targets the libraries link, and how a consumer finds each: a find_dependency() call, or a
# pkg-config module made into the same imported target. The pkg-config column names the module the .pc files
# require. A library that links an outside target missing here fails the configuring: add it here.
#   TARGET | how the package config finds it: find_dependency(...), or pkg:PREFIX:module for pkg_check_modules
#          | the pkg-config module the .pc files require ("LIBS:flags": plain flags instead)
set(PW_PACKAGE_DEPENDENCIES
  "Threads::Threads|find_dependency(Threads)|LIBS:-pthread"
  "glm::glm|find_dependency(glm)|glm"
  "simdjson::simdjson|find_dependency(simdjson)|simdjson"
  "OpenSSL::Crypto|find_dependency(OpenSSL)|libcrypto"
  "PNG::PNG|find_dependency(PNG)|libpng"
  "ZLIB::ZLIB|find_dependency(ZLIB)|zlib"
  "Freetype::Freetype|find_dependency(Freetype)|freetype2"
  "PkgConfig::VORBISFILE|pkg:VORBISFILE:vorbisfile|vorbisfile"
  "PkgConfig::QRENCODE|pkg:QRENCODE:libqrencode|libqrencode"
  "PkgConfig::PW_HARFBUZZ|pkg:PW_HARFBUZZ:harfbuzz|harfbuzz"
  "PkgConfig::PW_HARFBUZZ_SUBSET|pkg:PW_HARFBUZZ_SUBSET:harfbuzz-subset|harfbuzz-subset"
  "PkgConfig::PW_FRIBIDI|pkg:PW_FRIBIDI:fribidi|fribidi"
  "PkgConfig::PW_FONTCONFIG|pkg:PW_FONTCONFIG:fontconfig|fontconfig"
  "PkgConfig::PW_DATRIE|pkg:PW_DATRIE:datrie-0.2|datrie-0.2"
  "EXPAT::EXPAT|find_dependency(EXPAT)|expat")

# Headers not installed: those that need headers of libraries a consumer is not given (EGL and GL ES, libcurl
# and libsndfile are opened at run time, and only the drawing core, the asset client and the audio decoder
# see their headers), the browser build's own, and the program's command line (app/cli). Paths from the
# source root.
set(PW_INTERNAL_HEADERS
  platform/render/GlApi.h platform/render/GlGlyphAtlas.h platform/render/GlMeshes.h platform/render/GlPictures.h
  platform/render/GlShaders.h platform/render/GlShadows.h platform/render/GlTargets.h
  platform/assets/LibCurl.h platform/media/LibSndfile.h)
set(PW_INTERNAL_HEADER_FOLDERS platform/web app/web app/cli)
# Libraries not installed: the program's own code (its commands' content report), which no embedder links.
set(PW_PROGRAM_LIBRARIES pw_app_cli)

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

# In the build the source root is the include root (cmake/Warnings.cmake); installed, include/pitchwalk is.
set_property(TARGET pw_settings PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>" "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/pitchwalk>")
target_compile_features(pw_settings INTERFACE cxx_std_20)

set(pw_installed_targets pw_settings)
foreach(dir IN LISTS PW_DIRS)
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    continue()
  endif()
  pw_collect_libraries("${PROJECT_SOURCE_DIR}/${dir}" libraries)
  list(APPEND pw_installed_targets ${libraries})
  set(excluded "")
  foreach(folder IN LISTS PW_INTERNAL_HEADER_FOLDERS)
    if(folder MATCHES "^${dir}/(.*)$")
      list(APPEND excluded PATTERN "${CMAKE_MATCH_1}" EXCLUDE)
    endif()
  endforeach()
  foreach(header IN LISTS PW_INTERNAL_HEADERS)
    if(header MATCHES "^${dir}/(.*)$")
      list(APPEND excluded PATTERN "${CMAKE_MATCH_1}" EXCLUDE)
    endif()
  endforeach()
  install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pitchwalk/${dir} COMPONENT pitchwalk
          FILES_MATCHING PATTERN "*.h" ${excluded})
endforeach()
list(REMOVE_DUPLICATES pw_installed_targets)
list(REMOVE_ITEM pw_installed_targets ${PW_PROGRAM_LIBRARIES})

# Component names, and for each the components it links and the outside targets it needs.
function(pw_component_of target out)
  if(target STREQUAL "pw_app")
    set(${out} experience PARENT_SCOPE)
  else()
    string(REGEX REPLACE "^pw_" "" name ${target})
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

set(pw_dependency_targets "")
foreach(entry IN LISTS PW_PACKAGE_DEPENDENCIES)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 dep_target)
  list(GET fields 1 dep_find)
  list(GET fields 2 dep_pkg)
  list(APPEND pw_dependency_targets ${dep_target})
  set(pw_find_${dep_target} "${dep_find}")
  set(pw_pkg_${dep_target} "${dep_pkg}")
endforeach()

set(pw_components "")
foreach(target IN LISTS pw_installed_targets)
  pw_component_of(${target} component)
  list(APPEND pw_components ${component})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${component})
  pw_target_links(${target} links)  # cmake/LayerOrder.cmake
  set(pw_uses_${component} "")
  set(pw_outside_${component} "")
  set(pw_flags_${component} "")
  foreach(link IN LISTS links)
    if(NOT link OR link MATCHES "^\\$<" OR link MATCHES "^::@")  # a generator expression, a folder marker
      continue()
    endif()
    if(link IN_LIST pw_installed_targets)
      pw_component_of(${link} used)
      list(APPEND pw_uses_${component} ${used})
    elseif(link IN_LIST pw_dependency_targets)
      list(APPEND pw_outside_${component} ${link})
    elseif(link STREQUAL "${CMAKE_DL_LIBS}")
      list(APPEND pw_flags_${component} "-l${link}")
    else()
      message(FATAL_ERROR "${target} links ${link}, which the installed package cannot find: add it to "
                          "PW_PACKAGE_DEPENDENCIES in cmake/Install.cmake")
    endif()
  endforeach()
endforeach()

# Each component: its own export set and targets file; what it needs goes into the package config.
set(pw_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pitchwalk)
set(PW_COMPONENT_MAP "")
foreach(target IN LISTS pw_installed_targets)
  pw_component_of(${target} component)
  install(TARGETS ${target} EXPORT pitchwalk-${component} COMPONENT pitchwalk
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT pitchwalk-${component} NAMESPACE pitchwalk:: FILE pitchwalk-${component}-targets.cmake
          DESTINATION ${pw_config_dir} COMPONENT pitchwalk)
  set(finds "")
  foreach(outside IN LISTS pw_outside_${component})
    if(pw_find_${outside} MATCHES "^pkg:([^:]+):(.+)$")
      string(APPEND finds
             "  find_dependency(PkgConfig)\n"
             "  if(NOT TARGET PkgConfig::${CMAKE_MATCH_1})\n"
             "    pkg_check_modules(${CMAKE_MATCH_1} QUIET IMPORTED_TARGET ${CMAKE_MATCH_2})\n"
             "  endif()\n"
             "  if(NOT TARGET PkgConfig::${CMAKE_MATCH_1})\n"
             "    set(pitchwalk_FOUND FALSE)\n"
             "    set(pitchwalk_NOT_FOUND_MESSAGE \"pitchwalk::${component} needs the pkg-config module ${CMAKE_MATCH_2}\")\n"
             "    return()\n"
             "  endif()\n")
    else()
      string(APPEND finds "  ${pw_find_${outside}}\n")
    endif()
  endforeach()
  string(REPLACE ";" " " uses "${pw_uses_${component}}")
  string(APPEND PW_COMPONENT_MAP
         "set(_pitchwalk_uses_${component} ${uses})\n"
         "macro(_pitchwalk_find_${component})\n${finds}endmacro()\n")
endforeach()
list(JOIN pw_components " " PW_COMPONENTS)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pitchwalkConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/pitchwalkConfig.cmake
                              INSTALL_DESTINATION ${pw_config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pitchwalkConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pitchwalkConfig.cmake ${PROJECT_BINARY_DIR}/pitchwalkConfigVersion.cmake
        DESTINATION ${pw_config_dir} COMPONENT pitchwalk)

# pkg-config: pitchwalk-<component>.pc for each component, requiring those it links, and pitchwalk.pc for all.
get_target_property(pw_definitions pw_settings INTERFACE_COMPILE_DEFINITIONS)
set(pw_cflags "-std=c++20 -I\${includedir}/pitchwalk")
foreach(definition IN LISTS pw_definitions)
  if(NOT definition MATCHES "^\\$<")
    string(APPEND pw_cflags " -D${definition}")
  endif()
endforeach()
set(pw_pc_dir ${PROJECT_BINARY_DIR}/pkgconfig)
# The prefix from the .pc file's own folder, so that a moved tree still reads right.
string(REGEX MATCHALL "[^/]+" pw_libdir_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(pw_pc_prefix "\${pcfiledir}")
foreach(part IN LISTS pw_libdir_parts)
  string(APPEND pw_pc_prefix "/..")
endforeach()
set(pw_all_requires "")
foreach(target IN LISTS pw_installed_targets)
  pw_component_of(${target} component)
  set(requires "")
  foreach(used IN LISTS pw_uses_${component})
    list(APPEND requires pitchwalk-${used})
  endforeach()
  set(libs "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set(libs "-L\${libdir} -l${target}")
  endif()
  foreach(outside IN LISTS pw_outside_${component})
    if(pw_pkg_${outside} MATCHES "^LIBS:(.*)$")
      string(APPEND libs " ${CMAKE_MATCH_1}")
    elseif(NOT pw_pkg_${outside} STREQUAL "-")
      list(APPEND requires ${pw_pkg_${outside}})
    endif()
  endforeach()
  foreach(flag IN LISTS pw_flags_${component})
    string(APPEND libs " ${flag}")
  endforeach()
  set(cflags "")
  if(target STREQUAL "pw_settings")
    set(cflags "${pw_cflags}")
    # A sanitizer build's libraries need its runtime: the link options the CMake targets carry as well.
    get_target_property(link_options pw_settings INTERFACE_LINK_OPTIONS)
    if(link_options)
      list(JOIN link_options " " link_options)
      string(APPEND libs " ${link_options}")
    endif()
  endif()
  list(JOIN requires ", " requires)
  file(GENERATE OUTPUT ${pw_pc_dir}/pitchwalk-${component}.pc CONTENT
"prefix=${pw_pc_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: pitchwalk-${component}
Description: pitchwalk's ${component} library
Version: ${PROJECT_VERSION}
Requires: ${requires}
Cflags: ${cflags}
Libs: ${libs}
")
  list(APPEND pw_all_requires pitchwalk-${component})
  install(FILES ${pw_pc_dir}/pitchwalk-${component}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT pitchwalk)
endforeach()
list(JOIN pw_all_requires ", " pw_all_requires)
file(GENERATE OUTPUT ${pw_pc_dir}/pitchwalk.pc CONTENT
"Name: pitchwalk
Description: pitchwalk: every library, the whole experience included
Version: ${PROJECT_VERSION}
Requires: ${pw_all_requires}
")
install(FILES ${pw_pc_dir}/pitchwalk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT pitchwalk)

# The program, and the data it reads beside itself (platform/core/DataDirectory.h), with the licences.
install(TARGETS pitchwalk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pitchwalk)
install(DIRECTORY ${PW_DATA_DIR}/content ${PW_DATA_DIR}/resources ${PW_DATA_DIR}/coordinates
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pitchwalk COMPONENT pitchwalk)
install(FILES ${PW_DATA_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/pitchwalk COMPONENT pitchwalk)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT pitchwalk)
