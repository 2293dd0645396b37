# Fuzz targets: one small program per parser of outside input, built around
# LLVMFuzzerTestOneInput.
#
# LVX_FUZZ_ENGINE chooses what drives them:
#   replay     our own driver (fuzz/replay) runs every file of the target's
#              corpus folder once; each target is a ctest test, so every input
#              that once failed stays fixed.
#   libfuzzer  Clang's libFuzzer; scripts/fuzz.sh configures such a build in a
#              folder of its own and instruments all code for coverage.
set(LVX_FUZZ_ENGINE replay CACHE STRING "What drives the fuzz targets: replay or libfuzzer")
set_property(CACHE LVX_FUZZ_ENGINE PROPERTY STRINGS replay libfuzzer)
set(LVX_FUZZ_CORPUS_DIR ${PROJECT_SOURCE_DIR}/fuzz/corpus)

if(LVX_FUZZ_ENGINE STREQUAL "libfuzzer")
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "LVX_FUZZ_ENGINE=libfuzzer needs Clang")
    endif()
elseif(NOT LVX_FUZZ_ENGINE STREQUAL "replay")
    message(FATAL_ERROR "LVX_FUZZ_ENGINE must be replay or libfuzzer, not ${LVX_FUZZ_ENGINE}")
endif()

# lvx_fuzz_target(<name> SOURCES ... LIBS ... [PCH <family>])
# The program fuzz_<name> in <build>/fuzz. With the replay engine it is also
# the ctest test fuzz_<name> over fuzz/corpus/<name>/.
function(lvx_fuzz_target name)
    cmake_parse_arguments(ARG "" "PCH" "SOURCES;LIBS" ${ARGN})
    set(target fuzz_${name})
    add_executable(${target} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_compile_options(${target} PRIVATE ${LVX_WARNING_FLAGS})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(NOT ARG_PCH)
        set(ARG_PCH core)
    endif()
    lvx_use_pch(${target} ${ARG_PCH})
    if(LVX_FUZZ_ENGINE STREQUAL "libfuzzer")
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(${target} PRIVATE lvx_fuzz_replay)
        add_test(NAME ${target} COMMAND ${target} ${LVX_FUZZ_CORPUS_DIR}/${name})
        set_tests_properties(${target} PROPERTIES
            TIMEOUT 60
            ENVIRONMENT "${LVX_TEST_BASE_ENVIRONMENT}")
    endif()
endfunction()
