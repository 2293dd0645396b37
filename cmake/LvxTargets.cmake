# Helpers that keep each folder's CMakeLists short and alike.

# What every target of our own code gets: the project's warnings, moc, and
# the precompiled headers of <family> (<default_family> when it is empty).
function(_lvx_own_code name family default_family)
    target_compile_options(${name} PRIVATE ${LVX_WARNING_FLAGS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    if(NOT family)
        set(family ${default_family})
    endif()
    lvx_use_pch(${name} ${family})
endfunction()

# lvx_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [PCH <family>])
# A static library whose headers are included as <folder/header.h> from the
# source root, built with the project's warnings and the precompiled headers
# of <family> (core unless given; see LvxPch.cmake). Each of its headers is
# also compiled on its own, so that a header that misses an include fails
# the build.
function(lvx_library name)
    cmake_parse_arguments(ARG "" "PCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    _lvx_own_code(${name} "${ARG_PCH}" core)
    lvx_check_headers(${name} ${ARG_SOURCES})
endfunction()

# lvx_check_headers(<target> <sources>...)
# Compiles every header of the target (those among <sources> and those beside
# its .cpp files) alone in a file of its own, outside unity batches, so that
# a header that misses an include fails the build.
#
# The check reuses the core precompiled headers: parsing Qt anew for every
# header would cost a second per header. It therefore cannot see a missing
# include of a header of that set (the standard containers, QString and the
# other common Qt Core classes, which every target of the project
# precompiles); it finds every other one, such as <QLockFile>. Configure with
# -DLVX_CHECK_HEADERS_STRICT=ON to check without precompiled headers.
function(lvx_check_headers target)
    if(NOT LVX_CHECK_HEADERS)
        return()
    endif()
    set(headers)
    foreach(source IN LISTS ARGN)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
        if(path MATCHES "\\.h$")
            list(APPEND headers ${path})
        elseif(path MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" ".h" sibling ${path})
            if(EXISTS ${sibling})
                list(APPEND headers ${sibling})
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES headers)
    set(checks)
    foreach(header IN LISTS headers)
        cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
        string(MAKE_C_IDENTIFIER ${relative} stem)
        set(check ${CMAKE_BINARY_DIR}/headercheck/${stem}.cpp)
        set(content "#include \"${relative}\"\n")
        if(EXISTS ${check})
            file(READ ${check} old)
        else()
            set(old "")
        endif()
        if(NOT old STREQUAL content)
            file(WRITE ${check} ${content})
        endif()
        list(APPEND checks ${check})
    endforeach()
    if(NOT checks)
        return()
    endif()
    add_library(${target}_headercheck OBJECT ${checks})
    target_link_libraries(${target}_headercheck PRIVATE ${target})
    target_compile_options(${target}_headercheck PRIVATE ${LVX_WARNING_FLAGS})
    set_target_properties(${target}_headercheck PROPERTIES UNITY_BUILD OFF)
    if(LVX_CHECK_HEADERS_STRICT)
        set_target_properties(${target}_headercheck PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
    else()
        lvx_use_pch(${target}_headercheck core)
    endif()
    # Headers that include generated ones wait for the target's generation steps.
    add_dependencies(${target}_headercheck ${target})
endfunction()

# lvx_program(<name> SOURCES ... LIBS ... [OUTPUT_DIRECTORY <dir>] [PCH <family>])
# A program, built with the project's warnings and precompiled headers, into
# <build>/bin unless another folder is given.
function(lvx_program name)
    cmake_parse_arguments(ARG "" "PCH;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    _lvx_own_code(${name} "${ARG_PCH}" core)
    if(ARG_OUTPUT_DIRECTORY)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
    endif()
endfunction()

# What every test process runs with: no display, the sanitizers' settings.
include(LvxTestEnvironment)
lvx_test_base_environment(LVX_TEST_BASE_ENVIRONMENT "${PROJECT_SOURCE_DIR}")

# _lvx_test_entries(<out> <test> <program> <shards> <environment> [<argument>...])
# Registers <program> with <arguments> as the ctest entry <test>, or, for
# more than one shard, as <test>/0 to <test>/<shards-1>, each running every
# <shards>-th of its tests (GoogleTest's GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX). Sets <out> in the caller to their names.
function(_lvx_test_entries out test program shards environment)
    if(NOT shards OR shards LESS_EQUAL 1)
        add_test(NAME ${test} COMMAND ${program} ${ARGN})
        set_tests_properties(${test} PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}")
        set(${out} ${test} PARENT_SCOPE)
        return()
    endif()
    set(entries)
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${test}/${index} COMMAND ${program} ${ARGN})
        set_tests_properties(${test}/${index} PROPERTIES TIMEOUT 300 ENVIRONMENT
            "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
        list(APPEND entries ${test}/${index})
    endforeach()
    set(${out} ${entries} PARENT_SCOPE)
endfunction()

# lvx_test(<name> SOURCES ... LIBS ... [ENVIRONMENT ...] [PCH <family>]
#          [SHARDS <n>])
# A GoogleTest program. <family> is a test family of LvxPch.cmake (core_test
# unless given). One program per folder keeps the build fast; so that ctest
# spreads its work over the cores, a program of <n> shards (1 unless given)
# is registered as <n> entries, <name>/0 to <name>/<n-1>, each running every
# n-th test. The suite's budget is 120 s per entry on a loaded two-core
# machine (scripts/test.sh --stress; scripts/test-report.sh shows the times):
# give a program enough shards that each stays well inside it. GoogleTest
# deals tests to shards by their place alone, so that a test of many seconds
# gets entries of its own (lvx_test_apart).
function(lvx_test name)
    cmake_parse_arguments(ARG "" "PCH;SHARDS" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    _lvx_own_code(${name} "${ARG_PCH}" core_test)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} lvx_timing_testsupport GTest::gmock GTest::gtest_main)
    set(environment ${LVX_TEST_BASE_ENVIRONMENT} ${ARG_ENVIRONMENT})
    _lvx_test_entries(entries ${name} ${name} "${ARG_SHARDS}" "${environment}")
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        LVX_TEST_ENVIRONMENT "${environment}")
    set_property(TARGET ${name} PROPERTY LVX_TEST_ENTRIES ${entries})
endfunction()

# lvx_test_apart(<test> PROGRAM <program> FILTER <gtest filter> [SHARDS <n>])
# Moves the tests of <program> that <filter> selects (GoogleTest's positive
# patterns, ':' between them) out of the program's own entries into entries
# of their own, <test> or <test>/0 to <test>/<n-1>: for heavy tests, so that
# each entry of the suite stays within its budget. Called in the folder of
# the program's lvx_test, as ctest sets an entry's properties only there.
function(lvx_test_apart test)
    cmake_parse_arguments(ARG "" "PROGRAM;FILTER;SHARDS" "" ${ARGN})
    get_target_property(environment ${ARG_PROGRAM} LVX_TEST_ENVIRONMENT)
    _lvx_test_entries(apart_entries ${test} ${ARG_PROGRAM} "${ARG_SHARDS}" "${environment}"
        --gtest_filter=${ARG_FILTER})
    set_property(TARGET ${ARG_PROGRAM} APPEND PROPERTY LVX_TEST_APART ${ARG_FILTER})
    get_target_property(apart ${ARG_PROGRAM} LVX_TEST_APART)
    list(JOIN apart ":" excluded)
    get_target_property(entries ${ARG_PROGRAM} LVX_TEST_ENTRIES)
    set_tests_properties(${entries} PROPERTIES ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:-${excluded}")
endfunction()

# lvx_test_variant(<test> PROGRAM <program> FILTER <gtest filter>
#                  [ENVIRONMENT ...])
# Runs the tests of <program> that <filter> selects in a process of their own,
# with the program's environment and <ENVIRONMENT> added: for tests of what a
# process decides once, at its start.
function(lvx_test_variant test)
    cmake_parse_arguments(ARG "" "PROGRAM;FILTER" "ENVIRONMENT" ${ARGN})
    get_target_property(environment ${ARG_PROGRAM} LVX_TEST_ENVIRONMENT)
    add_test(NAME ${test} COMMAND ${ARG_PROGRAM} --gtest_filter=${ARG_FILTER})
    set_tests_properties(${test} PROPERTIES TIMEOUT 60 ENVIRONMENT "${environment};${ARG_ENVIRONMENT}")
endfunction()

# lvx_build_paths(<source> <NAME>="<path>"...)
# Hands absolute source or build paths to one test source as macros. Only
# that file is compiled apart (outside unity batches) and misses the compiler
# cache in another clone; the rest of its target stays free of paths.
function(lvx_build_paths source)
    set_source_files_properties(${source} PROPERTIES
        COMPILE_DEFINITIONS "${ARGN}" SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# lvx_test_support(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#                  [PCH <family>] [OBJECT])
# Fixtures shared by tests: a static (or object) library, included as
# "support/<area>/<header>.h" or from the source root, with the test
# precompiled headers (core_test unless given).
function(lvx_test_support name)
    cmake_parse_arguments(ARG "OBJECT" "PCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(ARG_OBJECT)
        add_library(${name} OBJECT ${ARG_SOURCES})
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests
        ${PROJECT_BINARY_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    _lvx_own_code(${name} "${ARG_PCH}" core_test)
endfunction()

# lvx_benchmark(<name> SOURCES ... LIBS ... [PCH <family>])
function(lvx_benchmark name)
    cmake_parse_arguments(ARG "" "PCH" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    _lvx_own_code(${name} "${ARG_PCH}" core)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Generated code is not ours to tidy: no warnings from it.
function(lvx_quiet_target name)
    target_compile_options(${name} PRIVATE -w)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in
# name order, so that a new area joins the build without editing its parent.
function(lvx_add_subfolders)
    # The glob takes a '*' in the folder's own path for a wildcard too, and
    # so lists the neighbouring folders it matches: only this one's count.
    file(GLOB entries LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT entries)
    foreach(entry IN LISTS entries)
        cmake_path(GET entry PARENT_PATH parent)
        if(parent STREQUAL CMAKE_CURRENT_SOURCE_DIR AND IS_DIRECTORY "${entry}" AND EXISTS "${entry}/CMakeLists.txt")
            add_subdirectory(${entry})
        endif()
    endforeach()
endfunction()
