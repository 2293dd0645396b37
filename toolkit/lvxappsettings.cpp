/*
 * Only hands the parent to QObject, which then deletes this object.
 */
#include "toolkit/lvxappsettings.h"

namespace varentek::lvx::shared_toolkit {

LvxAppSettings::LvxAppSettings(QObject *parent)
    : QObject(parent)
{
}

} // namespace varentek::lvx::shared_toolkit
