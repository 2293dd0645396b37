#pragma once

#include <QByteArray>
#include <QList>

class QImage;

namespace lvx::icongen {

// A Windows icon file holding every image as an uncompressed 32-bit DIB
// (with its transparency mask), in the order given. Images wider or taller
// than 256 pixels cannot be stored; an empty result means failure.
QByteArray icoFileData(const QList<QImage>& images);

} // namespace lvx::icongen
