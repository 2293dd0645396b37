#pragma once

// TEMPORARY: stand-ins for two shared-toolkit helpers this folder may not link
// yet (the identifier maker and the "development" logging category). Replace
// them by the toolkit's own and delete this file; nothing outside expr/ may
// include it.

#include <QLoggingCategory>
#include <QString>

namespace norda::config_toolkit::expressions::detail {

// Letters and digits kept, other runs between them become one "_", a
// leading digit gets a "_", an empty result is "_".
QString toIdentifier(const QString& text);

const QLoggingCategory& developmentLoggingCategory();

} // namespace norda::config_toolkit::expressions::detail
