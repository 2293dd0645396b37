# Prints the environment every test process runs with for a source folder,
# one NAME=value a line: scripts/fuzz.sh runs its targets with it.
#   cmake -DLVX_SOURCE_DIR=<source folder> -P scripts/test-environment.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/LvxTestEnvironment.cmake)
if(NOT DEFINED LVX_SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DLVX_SOURCE_DIR=<source folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
lvx_test_base_environment(environment "${LVX_SOURCE_DIR}")
foreach(entry IN LISTS environment)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${entry}")
endforeach()
