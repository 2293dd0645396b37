# lvx_image_bundle(<target> <bundle> [EXTRA_QRC file...] [EXTRA_DEPENDS file...])
# Draws one image bundle with the build-time generator (tools/icongen) and
# compiles its images, plus any static .qrc files given, into a resource that
# programs get by linking <target>.
#
# The compiled bundle registers itself during static initialisation; its
# object file is handed to every program that links <target>, so the linker
# cannot drop it.
function(lvx_image_bundle target bundle)
    cmake_parse_arguments(ARG "" "" "EXTRA_QRC;EXTRA_DEPENDS" ${ARGN})
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${bundle}-images)
    set(qrc ${out_dir}/${bundle}-images.qrc)
    set(rcc_name lvx_${bundle}_images)
    set(output_cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_${rcc_name}.cpp)
    add_custom_command(
        OUTPUT ${output_cpp}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:lvx_icongen> ${bundle} ${out_dir} ${qrc}
        # rcc stores each file's modification time; a fixed one keeps the
        # compiled bundle the same from build to build.
        COMMAND ${CMAKE_COMMAND} -E env QT_RCC_SOURCE_DATE_OVERRIDE=1
                $<TARGET_FILE:Qt6::rcc> --format-version 3 --name ${rcc_name}
                -o ${output_cpp} ${qrc} ${ARG_EXTRA_QRC}
        DEPENDS lvx_icongen ${ARG_EXTRA_QRC} ${ARG_EXTRA_DEPENDS}
        COMMENT "Drawing the ${bundle} image bundle"
        VERBATIM
    )

    add_library(${target}_objects OBJECT ${output_cpp})
    target_link_libraries(${target}_objects PRIVATE Qt6::Core)
    lvx_quiet_target(${target}_objects)

    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${target}_objects> Qt6::Core)
    add_dependencies(${target} ${target}_objects)
endfunction()
