/*
 * Builds the licence text placed at the head of generated files. Template paths are gathered from
 * the application folder and sorted, and the first one that yields text is expanded with the year;
 * the built-in text fills in when the folder is empty or no template gives a header. Both ways end
 * in plain text without comment signs, so wrapping it for a given language is left to the caller.
 */
#include "codegen/licenseheader.h"

#include "codegen/codegenservices.h"
#include "foundation/textutils.h"
#include "toolkit/logcategories.h"

#include <QStringList>

#include <algorithm>

namespace norda::config_toolkit::codegen {

namespace {

using varentek::lvx::shared_toolkit::loggingCategoryLocal;

} // namespace

QString makeLicenseHeader(const QString &applicationDirectory, const QDate &today)
{
    QString header;
    if (!applicationDirectory.isEmpty()) {
        // Sorted, so that the same templates always give the same header.
        QStringList templates = licenseTemplateFiles(applicationDirectory).values();
        std::sort(templates.begin(), templates.end());
        if (templates.size() > 1) {
            qCWarning(loggingCategoryLocal()).noquote()
                << QStringLiteral("Multiple license templates found - %1").arg(templates.join(QStringLiteral(", ")));
        }
        // An empty text counts as a failed read: it is logged and the next path gets its turn. The
        // first text found ends the search, even if its expansion turns out empty.
        for (const QString &path : std::as_const(templates)) {
            const QString text = readTextFile(path);
            if (!text.isEmpty()) {
                header = expandLicenseTemplate(text, today);
                break;
            }
            qCWarning(loggingCategoryLocal()).noquote()
                << QStringLiteral("Failed to open/read license template file '%1'").arg(path);
        }
    }
    // Also reached when a template held nothing but "#" lines, which expansion drops.
    if (header.isEmpty())
        header = builtinLicenseText().arg(today.year());
    return header;
}

const QString &builtinLicenseText()
{
    static const QString text = QStringLiteral(
        "Copyright %1 Varentek Technologies AG or\n"
        "an affiliate of Varentek Technologies AG.\n"
        "SPDX-License-Identifier: Apache-2.0\n"
        "\n"
        "Licensed under the Apache License, Version 2.0 (the \"License\");\n"
        "you may not use this file except in compliance with the License.\n"
        "You may obtain a copy of the License at\n"
        "\n"
        "    http://www.apache.org/licenses/LICENSE-2.0\n"
        "\n"
        "Unless required by applicable law or agreed to in writing, software\n"
        "distributed under the License is distributed on an \"AS IS\" BASIS,\n"
        "WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.\n"
        "See the License for the specific language governing permissions and\n"
        "limitations under the License.\n");
    return text;
}

QString expandLicenseTemplate(const QString &templateText, const QDate &today)
{
    QString text = templateText;
    text.replace(QStringLiteral("%YEAR"), today.toString(QStringLiteral("yyyy")));
    return removeCommentLines(text);
}

} // namespace norda::config_toolkit::codegen
