# Installs the build tree PW_BUILD_DIR under PW_SCRATCH/prefix, configures and builds the consumer project
# against it, and runs the consumer. Any failing step fails the test with that step's output.
# Run with cmake -P; the variables come from tests/install/CMakeLists.txt.
function(pw_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}\n${err}")
  endif()
  set(pw_step_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${PW_SCRATCH}/prefix)
set(source ${PW_SCRATCH}/source)
set(build ${PW_SCRATCH}/build)
file(REMOVE_RECURSE ${PW_SCRATCH})

pw_step("cmake --install" ${CMAKE_COMMAND} --install ${PW_BUILD_DIR} --prefix ${prefix})
foreach(file ${prefix}/lib/cmake/pitchwalk/pitchwalkConfig.cmake ${prefix}/include/platform/scene/World.h)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()

# The consumer's project file is kept as project.cmake, so that the test tree does not take it for one of its
# own folders; it becomes the CMakeLists.txt of a copy.
file(COPY ${PW_CONSUMER}/main.cpp DESTINATION ${source})
configure_file(${PW_CONSUMER}/project.cmake ${source}/CMakeLists.txt COPYONLY)

pw_step("configuring the consumer" ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${PW_GENERATOR}
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${PW_CXX_COMPILER}
        -DCMAKE_BUILD_TYPE=${PW_BUILD_TYPE})
pw_step("building the consumer" ${CMAKE_COMMAND} --build ${build})
pw_step("running the consumer" ${build}/consumer)
if(NOT pw_step_output STREQUAL "frames 3, match m12, catalog refused\n")
  message(FATAL_ERROR "the consumer printed:\n${pw_step_output}")
endif()
# The installed tree is some hundred megabytes of libraries; it has served its purpose.
file(REMOVE_RECURSE ${PW_SCRATCH})
