# Compiler settings shared by every target of the project.

find_program(LVX_CCACHE ccache)
if(LVX_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${LVX_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${LVX_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Warnings apply to our own code only; generated code gets lvx_quiet_target().
set(LVX_WARNING_FLAGS -Wall -Wextra)

if(LVX_SANITIZE)
    set(LVX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${LVX_SANITIZER_FLAGS})
    add_link_options(${LVX_SANITIZER_FLAGS})
endif()
