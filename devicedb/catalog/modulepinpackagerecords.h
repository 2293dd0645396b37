#pragma once

#include "devicedb/catalog/hwrecords.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace norda::config_toolkit::devicedb::viewstudio {

// One pin of a module's own package and the inner device's pins it is
// wired to.
struct ZvHwModuleExternalPin
{
    // Pads stay empty: the module's pads are those of its inner pins.
    viewhobto::ZvHwPackagePin pin;
    QStringList innerPositions;
    bool hasModuleConnection = false;
    // A pad type the module adds to the pin; meaningful only with
    // hasModuleConnection.
    QString moduleConnection = QStringLiteral("GND");

    friend bool operator==(const ZvHwModuleExternalPin &, const ZvHwModuleExternalPin &) = default;
};

// A module package file: the module's outline, the inner device package it
// wraps, and how the module's pins and internal connections reach it.
struct ZvHwModulePinPackage
{
    QString name;
    viewhobto::ZvHwPinPackage::LayoutType layout = viewhobto::ZvHwPinPackage::LayoutType::PERIMETER_4_SIDE_OUTER;
    qint32 x = 0;
    qint32 y = 0;
    QString innerPackage;
    // Internal pin name ("block[inst].signal[wire]", ":index" when given) ->
    // inner pin positions.
    QHash<QString, QStringList> internalPins;
    // Position -> the external pin there.
    QHash<QString, ZvHwModuleExternalPin> externalPins;

    friend bool operator==(const ZvHwModulePinPackage &, const ZvHwModulePinPackage &) = default;
};

} // namespace norda::config_toolkit::devicedb::viewstudio
