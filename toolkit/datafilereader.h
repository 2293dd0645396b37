#pragma once

#include "toolkit/toolkitstatus.h"

#include <QByteArray>

class QIODevice;

namespace varentek::lvx::shared_toolkit {

// A packed data file starts with this marker (no terminator) and goes on with
// a gzip stream whose first bytes are scrambled with the data-file key.
inline constexpr char dataFileMarker[] = "TARNWICKBOXDATAFILE";
inline constexpr qsizetype dataFileMarkerSize = sizeof(dataFileMarker) - 1;
inline constexpr qsizetype dataFileKeySize = 7;

// The key the device database is packed with, unless the setting below says
// otherwise.
QByteArray defaultDataFileKey();

// Environment setting that replaces the built-in key (exactly seven bytes).
inline constexpr char dataFileKeyVariable[] = "LVX_DATA_FILE_KEY";

// The key in effect: the setting when it holds a valid key, else the default.
QByteArray dataFileKey();

// Reads a data file from the device's current position to its end and returns
// the document's bytes, whether the file is plain or packed. The device is
// neither rewound nor closed.
ToolkitResult<QByteArray> readDataFile(QIODevice &device);
ToolkitResult<QByteArray> readDataFile(QIODevice &device, const QByteArray &key);

// Decodes one complete gzip stream (zlib or raw deflate streams are refused);
// bytes after the stream's end are ignored. The output is cleared first.
bool inflateData(QByteArray input, QByteArray &output);

} // namespace varentek::lvx::shared_toolkit
