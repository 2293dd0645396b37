# Precompiled headers, shared by every target of one header family.
#
# A family is a list of heavy headers that many files include. Each family is
# compiled once by a small owner target; every other target reuses the
# owner's precompiled header with REUSE_FROM. The helpers in LvxTargets.cmake
# call lvx_use_pch, so a new target gets this without asking.
#
# GCC takes a precompiled header only where it was made with the same code
# generation flags and where every macro defined at that time is defined
# alike. So programs compile with -fPIC like the libraries (LvxCompiler.cmake),
# and the owners see the libraries' include folders but only Qt Core's macros
# (QT_GUI_LIB and the like stay out): a target may define more macros than
# the owner, as long as the precompiled headers never look at them.
#
# Families:
#   core       the standard library, Qt Core and the Thrift library
#   guionly    core + Qt Gui, for the widget-free graphical core: a library
#              whose row in the README's library map names no Widgets must
#              not see a widget header it did not include (source_layers
#              holds each target's family to the modules of its row)
#   gui        guionly + Qt Widgets (headers only: a target links the Qt
#              libraries it uses itself)
#   core_test, guionly_test, gui_test   the same with GoogleTest and GMock
# "thrift" and "widgets" (and their _test forms) name core and gui
# (LVX_PCH_SAME_AS_<name>).
#
# Headers of our own never go in here: a change to one would rebuild all.

option(LVX_PCH "Use precompiled headers" ON)

set(LVX_PCH_core
    <algorithm> <array> <chrono> <cstdint> <functional> <map> <memory>
    <optional> <stdexcept> <string> <string_view> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo>
    <QHash> <QIODevice> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QJsonValue> <QList> <QLoggingCategory> <QMap> <QObject>
    <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QTextStream>
    <QVariant>
    <thrift/TApplicationException.h> <thrift/TProcessor.h>
    <thrift/protocol/TBinaryProtocol.h> <thrift/transport/TBufferTransports.h>
    <thrift/transport/TTransportException.h>
)
set(LVX_PCH_guionly ${LVX_PCH_core}
    <QColor> <QGuiApplication> <QIcon> <QImage> <QPainter> <QPixmap>
)
set(LVX_PCH_gui ${LVX_PCH_guionly} <QApplication> <QStyle> <QWidget>)
set(LVX_PCH_SAME_AS_thrift core)
set(LVX_PCH_SAME_AS_widgets gui)
set(LVX_PCH_TEST_HEADERS <gmock/gmock.h> <gtest/gtest.h>)

# Targets whose include folders each family needs.
set(LVX_PCH_INCLUDES_core Qt6::Core PkgConfig::THRIFT)
set(LVX_PCH_INCLUDES_guionly Qt6::Core Qt6::Gui PkgConfig::THRIFT)
set(LVX_PCH_INCLUDES_gui Qt6::Core Qt6::Gui Qt6::Widgets PkgConfig::THRIFT)

# The owner of one family, made on first use.
function(_lvx_pch_owner family out_owner)
    set(owner lvx_pch_${family})
    set(${out_owner} ${owner} PARENT_SCOPE)
    if(TARGET ${owner})
        return()
    endif()
    string(REGEX REPLACE "_test$" "" base_family ${family})
    if(NOT DEFINED LVX_PCH_${base_family})
        message(FATAL_ERROR "No precompiled-header family ${family} (cmake/LvxPch.cmake)")
    endif()

    set(source ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "")
    endif()
    add_library(${owner} STATIC ${source})

    set(headers ${LVX_PCH_${base_family}})
    set(include_targets ${LVX_PCH_INCLUDES_${base_family}})
    if(family MATCHES "_test$")
        list(APPEND headers ${LVX_PCH_TEST_HEADERS})
        list(APPEND include_targets GTest::gtest GTest::gmock)
        # GoogleTest's own macros (GTEST_HAS_PTHREAD...) shape its headers.
        target_compile_definitions(${owner} PRIVATE
            $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_DEFINITIONS>)
        target_compile_options(${owner} PRIVATE
            $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    endif()

    # Qt Core's own macros (QT_CORE_LIB, QT_NO_DEBUG outside Debug builds):
    # every user of a family links Qt Core (lvx_use_pch), so they match.
    target_compile_definitions(${owner} PRIVATE
        $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_DEFINITIONS>)
    foreach(include_target IN LISTS include_targets)
        target_include_directories(${owner} SYSTEM PRIVATE
            $<TARGET_PROPERTY:${include_target},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_compile_options(${owner} PRIVATE ${LVX_WARNING_FLAGS})
    target_precompile_headers(${owner} PRIVATE ${headers})
    set_target_properties(${owner} PROPERTIES UNITY_BUILD OFF)
endfunction()

# lvx_use_pch(<target> <family>)
function(lvx_use_pch target family)
    if(NOT LVX_PCH)
        return()
    endif()
    string(REGEX MATCH "_test$" test_suffix ${family})
    string(REGEX REPLACE "_test$" "" base_family ${family})
    if(DEFINED LVX_PCH_SAME_AS_${base_family})
        set(family ${LVX_PCH_SAME_AS_${base_family}}${test_suffix})
    endif()
    _lvx_pch_owner(${family} owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # Every file that sees Qt's headers refers to Qt Core's version tag; a
    # test family needs GoogleTest's macros (-DGTEST_HAS_PTHREAD=1) alike.
    target_link_libraries(${target} PRIVATE Qt6::Core)
    if(family MATCHES "_test$")
        target_link_libraries(${target} PRIVATE GTest::gtest)
    endif()
endfunction()
