#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>

namespace lvxtest {

// Points HOME and the XDG folders into `home`, so that nothing the tests do
// (settings, caches) reaches the machine's own files. False, with a message,
// when the temporary folder could not be made.
inline bool useTemporaryGuiHome(const QTemporaryDir &home)
{
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary HOME\n");
        return false;
    }
    const QByteArray homePath = home.path().toLocal8Bit();
    qputenv("HOME", homePath);
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    qputenv("XDG_CACHE_HOME", homePath + "/.cache");
    return true;
}

// The temporary HOME of a test program. Call it first in main: a static made
// before every other is removed after them, and settings stores write their
// file when they go at exit; a HOME removed earlier would be made again by
// that last write and left behind.
inline const QTemporaryDir &programHome()
{
    static const QTemporaryDir home;
    return home;
}

} // namespace lvxtest
