#pragma once

#include <QString>

class QSettings;

namespace norda::config_toolkit {

// The maker's name in the settings file's location.
inline constexpr char windowSettingsOrganization[] = "Varentek";

// The window and dialog settings of the graphical shell: one INI file per
// program (by application name) in the user's generic data folder, under
// <organisation>/Lumivex/<name>.ini. Created on the first call and kept for
// the process; never null, never to be deleted by the caller. Readers and
// writers enclose their keys in their group and end it afterwards.
QSettings* settings();

// "Lumivex/" + the application name without the characters that cannot be
// part of a file name (< > : " / \ | ? *).
QString windowSettingsApplicationName(const QString& applicationName);

} // namespace norda::config_toolkit
