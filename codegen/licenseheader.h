#pragma once

#include <QDate>
#include <QString>

namespace norda::config_toolkit::codegen {

// The licence header of generated files: the first licence template of the
// application's assets that has text, with the year filled in and its "#"
// lines dropped, else the built-in Apache-2.0 header. Never empty. `today`
// gives the year.
QString makeLicenseHeader(const QString &applicationDirectory, const QDate &today = QDate::currentDate());

// The built-in header, with "%1" for the year.
const QString &builtinLicenseText();

// Every "%YEAR" becomes the year of `today`; lines starting with optional
// white space and "#" are dropped.
QString expandLicenseTemplate(const QString &templateText, const QDate &today = QDate::currentDate());

} // namespace norda::config_toolkit::codegen
