# Installs the build tree PW_BUILD_DIR under PW_SCRATCH/prefix and checks what an embedder and a user get:
# the installed headers (the public ones only, each finding what it includes), two programs of their own built
# against the tree with CMake and no C++ standard set (the whole experience; a content tool with the content
# component only, which must need nothing of drawing), the content tool again through pkg-config, and the
# installed program, which runs from its prefix and from the tree moved elsewhere, reading the data beside it.
# Any failing step fails the test with that step's output. Run with cmake -P; the variables come from
# tests/install/CMakeLists.txt.
function(pw_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}\n${err}")
  endif()
  set(pw_step_output "${out}" PARENT_SCOPE)
endfunction()

# Runs a command that must end with `code`; its standard output and error are left in pw_out and pw_err.
function(pw_expect_code what code)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got EQUAL code)
    message(FATAL_ERROR "${what}: exit status ${got}, not ${code}:\n${out}\n${err}")
  endif()
  set(pw_out "${out}" PARENT_SCOPE)
  set(pw_err "${err}" PARENT_SCOPE)
endfunction()

function(pw_expect_text what text wanted)
  string(FIND "${text}" "${wanted}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${what}: \"${wanted}\" is not in:\n${text}")
  endif()
endfunction()

set(prefix ${PW_SCRATCH}/prefix)
set(moved ${PW_SCRATCH}/moved/elsewhere)
set(include ${prefix}/include/pitchwalk)
file(REMOVE_RECURSE ${PW_SCRATCH})

pw_step("cmake --install" ${CMAKE_COMMAND} --install ${PW_BUILD_DIR} --prefix ${prefix})
foreach(file lib/cmake/pitchwalk/pitchwalkConfig.cmake lib/pkgconfig/pitchwalk.pc lib/pkgconfig/pitchwalk-content.pc
             include/pitchwalk/platform/scene/World.h include/pitchwalk/app/session/Session.h bin/pitchwalk
             share/pitchwalk/resources/index.json share/pitchwalk/content/catalog.json
             share/pitchwalk/coordinates/sample.json share/pitchwalk/LICENSE)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()
# The headers that need what a consumer is not given, the browser's and the command line's stay out.
foreach(file platform/render/GlApi.h platform/render/GlShaders.h platform/assets/LibCurl.h platform/media/LibSndfile.h
             platform/web app/web app/cli)
  if(EXISTS ${include}/${file})
    message(FATAL_ERROR "the installed tree holds the internal header ${file}")
  endif()
endforeach()
if(EXISTS ${prefix}/include/platform)
  message(FATAL_ERROR "headers were installed outside include/pitchwalk")
endif()
# Every project header an installed header includes is installed too.
file(GLOB_RECURSE headers RELATIVE ${include} ${include}/*.h)
set(missing "")
foreach(header IN LISTS headers)
  file(STRINGS ${include}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" top "${included}")
    if(IS_DIRECTORY ${include}/${top} AND NOT EXISTS ${include}/${included})
      list(APPEND missing "  ${header} includes ${included}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n" missing)
  message(FATAL_ERROR "installed headers include headers that are not installed:\n${missing}")
endif()

# The consumers' project files are kept as project.cmake, so that the test tree does not take them for folders
# of its own; each becomes the CMakeLists.txt of a copy.
function(pw_consumer name)
  set(source ${PW_SCRATCH}/${name}/source)
  set(build ${PW_SCRATCH}/${name}/build)
  file(COPY ${PW_CONSUMERS}/${name}/main.cpp DESTINATION ${source})
  configure_file(${PW_CONSUMERS}/${name}/project.cmake ${source}/CMakeLists.txt COPYONLY)
  pw_step("configuring ${name}" ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${PW_GENERATOR}
          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${PW_CXX_COMPILER}
          -DCMAKE_BUILD_TYPE=${PW_BUILD_TYPE} ${ARGN})
  pw_step("building ${name}" ${CMAKE_COMMAND} --build ${build})
endfunction()

pw_consumer(consumer)
pw_step("running the whole-experience consumer" ${PW_SCRATCH}/consumer/build/consumer ${prefix}/share/pitchwalk)
if(NOT pw_step_output STREQUAL "frames 3, match m12, catalog refused\nexperience: device installed, match m12 opened\n")
  message(FATAL_ERROR "the whole-experience consumer printed:\n${pw_step_output}")
endif()

# Any look for SDL2 fails this configuring: the content component must not need it (nor EGL or GL ES, which
# project.cmake checks).
pw_consumer(content_consumer -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON)
pw_step("running the content consumer" ${PW_SCRATCH}/content_consumer/build/content_consumer
        ${prefix}/share/pitchwalk/content)
if(NOT pw_step_output STREQUAL "content: valid\n")
  message(FATAL_ERROR "the content consumer printed:\n${pw_step_output}")
endif()

# The same tool through pkg-config, with the flags it gives and no others.
set(pkg ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config)
pw_step("pkg-config pitchwalk-content" ${pkg} --cflags --libs pitchwalk-content)
string(STRIP "${pw_step_output}" flags)
foreach(unwanted -lSDL2 -lEGL -lGLESv2 -lpw_render)
  string(FIND " ${flags} " " ${unwanted} " at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "pkg-config gives the content component ${unwanted}: ${flags}")
  endif()
endforeach()
pw_step("pkg-config pitchwalk (everything)" ${pkg} --exists --print-errors pitchwalk)
separate_arguments(flags UNIX_COMMAND "${flags}")
pw_step("building the content consumer with pkg-config's flags" ${PW_CXX_COMPILER}
        ${PW_CONSUMERS}/content_consumer/main.cpp -o ${PW_SCRATCH}/content_consumer_pc ${flags})
pw_step("running the content consumer built with pkg-config" ${PW_SCRATCH}/content_consumer_pc
        ${prefix}/share/pitchwalk/content)
if(NOT pw_step_output STREQUAL "content: valid\n")
  message(FATAL_ERROR "the content consumer built with pkg-config printed:\n${pw_step_output}")
endif()

# The installed program: its version, and a short run of m12 from the prefix, then from the tree moved.
set(run ${CMAKE_COMMAND} -E env LC_ALL=C)
pw_expect_code("pitchwalk --version" 0 ${prefix}/bin/pitchwalk --version)
if(NOT pw_out STREQUAL "pitchwalk ${PW_VERSION}\n")
  message(FATAL_ERROR "the installed program's version: ${pw_out}")
endif()
set(link "pitchwalk://open?scene=kelo&match=m12")
pw_expect_code("the installed program's run" 1 ${run} ${prefix}/bin/pitchwalk run --seconds 1 ${link})
pw_expect_text("the installed program's run" "${pw_out}" "[app] scene loaded: Kelo\n")
pw_expect_text("the installed program's run" "${pw_out}" "[app] the walk did not finish in 1 s: ")
file(MAKE_DIRECTORY ${PW_SCRATCH}/moved)
file(RENAME ${prefix} ${moved})
pw_expect_code("the moved program's run" 1 ${run} ${moved}/bin/pitchwalk run --seconds 1 ${link})
pw_expect_text("the moved program's run" "${pw_out}" "[app] scene loaded: Kelo\n")
pw_expect_text("the moved program's run" "${pw_out}" "[app] the walk did not finish in 1 s: ")
# It reads the data beside itself, not the build's: without the moved tree's resources it cannot start.
file(RENAME ${moved}/share/pitchwalk/resources ${moved}/share/pitchwalk/resources.away)
pw_expect_code("the moved program without its resources" 1 ${run} ${moved}/bin/pitchwalk run --seconds 1 ${link})
pw_expect_text("the moved program without its resources" "${pw_err}"
               "run: built-in resources: resource index ${moved}/share/pitchwalk/resources/index.json: cannot be opened")
# The installed tree is some hundred megabytes of libraries; it has served its purpose.
file(REMOVE_RECURSE ${PW_SCRATCH})
