#pragma once

#include "queryapi/operatingmode.h"

#include <QObject>
#include <QtGlobal>

class QDebug;

namespace varentek::lvx::lvxqueryapi {
Q_NAMESPACE

// The kinds of data a load request asks the environment for. Base flags each
// have a load step; the modifiers change what their base step does and are
// recorded together with it. SYNCHRONOUS only says how the call returns and
// is never stored.
enum class LoadFlags : quint32 {
    NONE = 0x0,
    APP_INFO = 0x2,
    MANIFEST_DATA = 0x4,
    LVX_PACKS = 0x8,
    TOOLS = 0x10,
    DEVICE_DB = 0x20,
    ASSET_REFS = 0x40,
    APP_INFO_SPECIAL = 0x80,
    MANIFEST_DATA_SDK_ONLY = 0x100,
    MANIFEST_DATA_IGNORE_DEFAULT_SDK = 0x200,
    APP_INFO_APPLY_APP_SDK = 0x400,
    SYNCHRONOUS = 0x80000000,
};
Q_ENUM_NS(LoadFlags)

constexpr LoadFlags operator|(LoadFlags a, LoadFlags b)
{
    return static_cast<LoadFlags>(static_cast<quint32>(a) | static_cast<quint32>(b));
}

constexpr LoadFlags operator&(LoadFlags a, LoadFlags b)
{
    return static_cast<LoadFlags>(static_cast<quint32>(a) & static_cast<quint32>(b));
}

constexpr LoadFlags operator~(LoadFlags a)
{
    return static_cast<LoadFlags>(~static_cast<quint32>(a));
}

constexpr LoadFlags &operator|=(LoadFlags &a, LoadFlags b)
{
    return a = a | b;
}

constexpr LoadFlags &operator&=(LoadFlags &a, LoadFlags b)
{
    return a = a & b;
}

// Whether every bit of `wanted` is in `set`.
constexpr bool hasAllFlags(LoadFlags set, LoadFlags wanted)
{
    return (set & wanted) == wanted;
}

// How much git output reaches the user: 0 low, 1 medium, 2 high (the
// information_level setting). The git job manager is quiet at 1. An integer
// of its own type, as the operating mode.
enum GitQuietPolicy : qint32 {};

// No debug text: without this the integer's would be taken, and the
// meta-type system would offer it.
QDebug operator<<(QDebug, GitQuietPolicy) = delete;

} // namespace varentek::lvx::lvxqueryapi
