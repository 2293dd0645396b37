#pragma once

#include <QByteArray>

// Reads a marker file of a library; no registry entry runs it.
bool readMarker(const QByteArray &document);
