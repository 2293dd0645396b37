/*
 * Turns four numbers into a checked version and hands its text to Qt as the process-wide
 * application version.
 */
#include "toolkit/applicationversion.h"

#include "queryapi/version.h"

#include <QCoreApplication>

namespace varentek::lvx::shared_toolkit {

void applyApplicationVersion(qint32 major, qint32 minor, qint32 patch, qint32 build)
{
    lvxqueryapi::Version version;
    version.major = major;
    version.minor = minor;
    version.patch = patch;
    version.build = build;
    // Must come before the Qt call: a throw here leaves the old text in place.
    version.checkValid();
    QCoreApplication::setApplicationVersion(version.toString(true));
}

} // namespace varentek::lvx::shared_toolkit
