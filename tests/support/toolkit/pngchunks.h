#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace lvxtest {

// A PNG chunk of `type` holding `data`, its checksum right, so that the
// decoder reads it.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data);

// A whole PNG file with `chunks` put right after its header chunk.
QByteArray withPngChunks(const QByteArray &png, const QByteArray &chunks);

// A packed text chunk whose text is `textBytes` spaces: a few KB that the
// decoder unpacks to megabytes.
QByteArray packedPngText(qint64 textBytes);

// A grey PNG of `side`×`side` pixels.
QByteArray smallPng(int side);

// A 16×16 PNG of 30 packed text chunks, each just within what the decoder
// unpacks of one (231 KB in all): the decoder took 53 s and 1.2 GB to tell
// its size and decode it.
QByteArray pngOfPackedText();

// A 16×16 animated PNG: the grey picture, then `frames` more frames of
// about 800 bytes each that pack badly.
QByteArray animatedPng(int frames);

// An RGB display profile that Qt reads as a colour space: the tags it needs,
// `extraTags` more naming one small entry, and zeros up to `profileBytes`
// when that is more.
QByteArray colourProfile(qint64 profileBytes, int extraTags = 0);

// A colour profile chunk holding `profile` packed.
QByteArray pngColourProfileChunk(const QByteArray &profile);

} // namespace lvxtest
