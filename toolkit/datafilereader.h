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

// The most bytes a data file may hold, plain or once inflated: a packed file
// of a few kilobytes can otherwise inflate to any size.
inline constexpr qsizetype dataFileSizeLimit = qsizetype(256) * 1024 * 1024;

// Reads a data file from the device's current position to its end and returns
// the document's bytes, whether the file is plain or packed. The device is
// neither rewound nor closed. More than sizeLimit bytes, read or inflated,
// fail as "File failed to decompress."; `tooLarge`, when given, says whether
// it failed at the limit (a stream broken within its last chunk before the
// limit counts as such: inflating it cost as much).
ToolkitResult<QByteArray> readDataFile(QIODevice &device);
ToolkitResult<QByteArray> readDataFile(QIODevice &device, const QByteArray &key,
                                       qsizetype sizeLimit = dataFileSizeLimit, bool *tooLarge = nullptr);

// Decodes one complete gzip stream (zlib or raw deflate streams are refused);
// bytes after the stream's end are ignored. The output is cleared first.
// False as soon as the output would grow past sizeLimit.
bool inflateData(QByteArray input, QByteArray &output, qsizetype sizeLimit = dataFileSizeLimit);

} // namespace varentek::lvx::shared_toolkit
