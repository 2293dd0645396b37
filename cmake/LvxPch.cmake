# Precompiled headers, shared by every target of one header family.
#
# A family is a list of heavy headers that many files include. Each family is
# compiled once by a small owner target; every other target reuses the
# owner's precompiled header with REUSE_FROM. GCC refuses a header
# precompiled with -fPIC in a file compiled with -fPIE, so programs compile
# with -fPIC too (see LvxCompiler.cmake) and one owner serves both kinds. The helpers in LvxTargets.cmake call
# lvx_use_pch, so a new target gets this without asking.
#
# Families:
#   core    the standard library and Qt Core
#   gui     core + Qt Gui (no widgets: graphical-core code stays widget-free)
#   widgets gui + Qt Widgets
#   thrift  core + the Thrift library
# and, for tests, the same with "_test" appended (adds GoogleTest and GMock).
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
)
set(LVX_PCH_gui ${LVX_PCH_core}
    <QColor> <QGuiApplication> <QIcon> <QImage> <QPainter> <QPixmap>
)
set(LVX_PCH_widgets ${LVX_PCH_gui} <QApplication> <QStyle> <QWidget>)
set(LVX_PCH_thrift ${LVX_PCH_core}
    <thrift/TApplicationException.h> <thrift/TProcessor.h>
    <thrift/protocol/TBinaryProtocol.h> <thrift/transport/TBufferTransports.h>
    <thrift/transport/TTransportException.h>
)
set(LVX_PCH_TEST_HEADERS <gmock/gmock.h> <gtest/gtest.h>)
# For the stand-alone header checks: only what no header includes by name, so
# that a missing include still fails while the Qt base is parsed once.
set(LVX_PCH_headercheck <QtCore/qglobal.h>)

set(LVX_PCH_LIBS_core Qt6::Core)
set(LVX_PCH_LIBS_gui Qt6::Core Qt6::Gui)
set(LVX_PCH_LIBS_widgets Qt6::Core Qt6::Gui Qt6::Widgets)
set(LVX_PCH_LIBS_thrift Qt6::Core PkgConfig::THRIFT)
set(LVX_PCH_LIBS_headercheck Qt6::Core)

# The owner of one family, made on first use.
function(_lvx_pch_owner family out_owner)
    set(owner lvx_pch_${family})
    set(${out_owner} ${owner} PARENT_SCOPE)
    if(TARGET ${owner})
        return()
    endif()

    string(REGEX REPLACE "_test$" "" base_family ${family})
    set(headers ${LVX_PCH_${base_family}})
    set(libs ${LVX_PCH_LIBS_${base_family}})
    if(family MATCHES "_test$")
        list(APPEND headers ${LVX_PCH_TEST_HEADERS})
        list(APPEND libs GTest::gtest GTest::gmock)
    endif()

    set(source ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "")
    endif()
    add_library(${owner} STATIC ${source})
    target_link_libraries(${owner} PRIVATE ${libs})
    target_compile_options(${owner} PRIVATE ${LVX_WARNING_FLAGS})
    target_precompile_headers(${owner} PRIVATE ${headers})
    set_target_properties(${owner} PROPERTIES UNITY_BUILD OFF)
endfunction()

# lvx_use_pch(<target> <family>)
function(lvx_use_pch target family)
    if(NOT LVX_PCH)
        return()
    endif()
    _lvx_pch_owner(${family} owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # GCC takes a precompiled header only where the macros it was made with
    # (QT_CORE_LIB and the like) are defined alike, so a target uses its
    # family's libraries too.
    string(REGEX REPLACE "_test$" "" base_family ${family})
    target_link_libraries(${target} PRIVATE ${LVX_PCH_LIBS_${base_family}})
    if(family MATCHES "_test$")
        target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
    endif()
endfunction()
