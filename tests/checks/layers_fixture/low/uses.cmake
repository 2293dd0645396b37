# Links by link options, a library's file and -l; headers forced into every
# source or precompiled, by path, as a Qt header, or from another target; a
# family of headers the row does not allow, by another name, and none.
target_link_options(low PRIVATE $<TARGET_FILE:top>)
target_link_options(low PRIVATE -ltop)
target_link_libraries(low PRIVATE ${CMAKE_BINARY_DIR}/top/libtop.a "-Wl,-lmid")
target_compile_options(low PRIVATE -include mid/a.h)
target_compile_options(low PRIVATE --include=${CMAKE_SOURCE_DIR}/mid/a.h "SHELL:-imacros top/a.h")
set_property(TARGET low APPEND PROPERTY COMPILE_OPTIONS -include-pch)
target_precompile_headers(low PRIVATE ../mid/a.h <QWidget>)
target_precompile_headers(low REUSE_FROM mid)
lvx_use_pch(low widgets)
lvx_use_pch(low nosuch)
# Its own headers, Qt Core and the compiler's: none of these is a fault.
target_precompile_headers(low PRIVATE b.h <QString> <vector>)
target_compile_options(low PRIVATE -include low/b.h -Wall)
target_link_options(low PRIVATE -lm)
lvx_use_pch(low core_test)
