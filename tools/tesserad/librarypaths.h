#pragma once

#include <QString>
#include <QStringList>

// The device-support libraries a server works with. Each entry names a
// library's description file (the library is that file's folder), in the
// same list forms that the tools environment writes and reads, so that the
// server sees exactly the libraries its client meant.
namespace lvx::standin::library_paths {

// The value of LVX_DEVICE_LIBRARY_PATHS: entries joined by ",", empty ones
// dropped. A relative entry is taken against the working directory, which
// is the one of the client that started the server.
QStringList fromEnvironmentValue(const QString& value);

// A design's `device_library_hint_path`: entries joined by ";", empty ones
// dropped, each against the design's folder and canonical when it exists.
QStringList fromDesignHint(const QString& designPath, const QString& hint);

} // namespace lvx::standin::library_paths
