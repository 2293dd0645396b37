#pragma once

#include <QString>
#include <QtGlobal>

namespace norda::config_toolkit {

// The maker's names, under which settings are kept.
inline constexpr char organizationName[] = "Lumivex";
inline constexpr char organizationDomain[] = "lumivex.example";

// Locale (English, United States), organisation, the four-part version and
// the application name (characters from code 127 up dropped).
void setApplicationIdentity(const QString &name, qint32 major, qint32 minor, qint32 patch, qint32 build);

} // namespace norda::config_toolkit
