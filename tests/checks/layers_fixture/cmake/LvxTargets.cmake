# The fixture's own helpers, as the tree's cmake/ holds them.
function(lvx_library name)
    cmake_parse_arguments(ARG "" "PCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    lvx_use_pch(${name} "${ARG_PCH}")
endfunction()

function(lvx_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# Links a library above to whatever it is given.
function(lvx_link_upward target)
    target_link_libraries(${target} PRIVATE top)
endfunction()

# Links what it is given first into the target it is given second.
function(lvx_link_into linked target)
    target_link_libraries(${target} PRIVATE ${linked})
endfunction()
