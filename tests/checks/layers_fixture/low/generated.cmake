# Headers written into the folder: copied from a folder above, written with
# a wrong-way include, from a script that writes one, and by a command the
# check cannot follow. A template of the folder's own is read as its file.
configure_file(../mid/a.h ${CMAKE_CURRENT_BINARY_DIR}/copied.h COPYONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/written.h "#pragma once\n#include \"mid/a.h\"\n")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated.h CONTENT "#include <QWidget>\n")
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/scripted.h
    COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_SOURCE_DIR}/writer.cmake DEPENDS writer.cmake)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/untraced.h COMMAND some-generator)
configure_file(template.h.in ${CMAKE_CURRENT_BINARY_DIR}/template.h)
