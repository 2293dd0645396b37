# Compiler settings shared by every target of the project.

# The compiler cache is keyed on paths relative to the source root, so a
# clone of the same commit in another folder hits the cache (see
# ccache-launch.sh). The prefix maps below keep absolute paths out of debug
# information and __FILE__, which would otherwise differ from clone to clone.
option(LVX_CCACHE "Use ccache when it is installed" ON)
find_program(LVX_CCACHE_PROGRAM ccache)
if(LVX_CCACHE AND LVX_CCACHE_PROGRAM)
    set(launcher ${CMAKE_CURRENT_LIST_DIR}/ccache-launch.sh ${LVX_CCACHE_PROGRAM}
        ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
endif()
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang stamps a precompiled header with its headers' times, which
    # differ from clone to clone; ccache needs the stamp left out.
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
    # A plain -include: the driver takes <header>.pch beside it, and ccache
    # sees the header as a path it can rewrite (behind -Xclang it cannot,
    # and the clone's folder would go into every hash).
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Warnings apply to our own code only; generated code gets lvx_quiet_target().
set(LVX_WARNING_FLAGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a unity build every source is included by one generated file, so GCC
    # takes a file's anonymous-namespace types for a header's and warns on each
    # test fixture that derives from one.
    list(APPEND LVX_WARNING_FLAGS -Wno-subobject-linkage)
    # GCC 12 also warns on designated initialisers that leave members to their
    # default member initialisers, which is how our records are meant to be
    # filled.
    list(APPEND LVX_WARNING_FLAGS -Wno-missing-field-initializers)
endif()

if(LVX_SANITIZE)
    set(LVX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${LVX_SANITIZER_FLAGS})
    add_link_options(${LVX_SANITIZER_FLAGS})
    # Line tables are all that sanitizer reports need (file:line in every
    # frame); full debug information triples compile and link time.
    set(CMAKE_CXX_FLAGS_DEBUG "-g1")
    set(CMAKE_C_FLAGS_DEBUG "-g1")
endif()

# A faster linker than the default BFD one, when installed.
option(LVX_FAST_LINKER "Link with mold or lld when installed" ON)
if(LVX_FAST_LINKER)
    find_program(LVX_MOLD mold)
    find_program(LVX_LLD ld.lld)
    if(LVX_MOLD)
        add_link_options(-fuse-ld=mold)
    elseif(LVX_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Unity builds: a target's sources are compiled in batches of this many files
# per translation unit. Sources that cannot share a translation unit (each
# defines the same file-local names, or generated parsers) are marked with
# SKIP_UNITY_BUILD_INCLUSION where they are listed.
# Batches of 16 took the least CPU time in a cold Clang test build (4: 172 s,
# 8: 160 s, 16: 153 s, 32: 150 s on 2 jobs); larger ones save little more and
# rebuild more after an edit.
option(LVX_UNITY_BUILD "Compile sources in unity batches" ON)
set(LVX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
if(LVX_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${LVX_UNITY_BATCH_SIZE})
endif()

# Programs compile with -fPIC like the libraries (and still link as PIE), so
# that both share one set of precompiled headers.
set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})

option(LVX_CHECK_HEADERS "Compile every library header on its own" ON)
option(LVX_CHECK_HEADERS_STRICT "Check headers without the precompiled core headers" OFF)
