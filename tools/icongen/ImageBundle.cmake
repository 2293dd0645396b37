# Included by the folders that carry an image bundle (they are configured
# before tools/, so the function cannot live in icongen's own CMakeLists).
#
# lvx_generate_image_bundle(<bundle> <rcc name> <output cpp> [EXTRA_QRC file...])
# Runs the generator for one bundle and compiles its images, plus any static
# .qrc files given, into one resource source file.
function(lvx_generate_image_bundle bundle rcc_name output_cpp)
    cmake_parse_arguments(ARG "" "" "EXTRA_QRC;EXTRA_DEPENDS" ${ARGN})
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${bundle}-images)
    set(qrc ${out_dir}/${bundle}-images.qrc)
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
endfunction()
