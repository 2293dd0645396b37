/*
 * Opens a view folder's view.xml and passes it through a root element check and, when asked,
 * schema validation. A failed open, a refused root or a failed validation logs a debug line and
 * returns null; an unknown root namespace is only logged.
 */
#include "devicedb/views/viewxmlfile.h"

#include "devicedb/readers/viewfolder.h"
#include "queryapi/outsidexmldoor.h"
#include "queryapi/wholefileread.h"
#include "toolkit/logcategories.h"
#include "toolkit/xmlschemaset.h"
#include "toolkit/xmlutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace norda::config_toolkit::devicedb {

namespace queryapi = varentek::lvx::lvxqueryapi;
namespace toolkit = varentek::lvx::shared_toolkit;

std::unique_ptr<QFile> openViewXmlFile(const QString &viewFolder, const QString &kind,
                                       toolkit::xml_utils::XmlSchemaSet &schemas, bool validate)
{
    const QString path = QDir(viewFolder).absoluteFilePath(viewXmlFileName());
    std::unique_ptr<queryapi::RegularFile> file = std::make_unique<queryapi::RegularFile>(path);
    if (const queryapi::WholeFileRead opened = queryapi::openRegularFile(*file); !opened.ok()) {
        qCDebug(toolkit::loggingCategoryDevelopment()).noquote()
            << QCoreApplication::translate("devicedb", "%1: %2").arg(path, opened.cause);
        return nullptr;
    }
    queryapi::OutsideXmlRefusal refusal;
    // When validate is off nothing below rewinds the file, so the start position promised to
    // callers depends on where checkRootElement leaves it.
    const QString rootNamespace = toolkit::xml_utils::checkRootElement(*file, {}, &refusal);
    if (refusal.refused()) {
        qCDebug(toolkit::loggingCategoryDevelopment()).noquote()
            << QCoreApplication::translate("devicedb", "%1(%2,%3): %4")
                   .arg(path, QString::number(refusal.line), QString::number(refusal.column), refusal.message);
        return nullptr;
    }
    // Does not return: with validate off, a file with an unknown namespace is still handed out,
    // and with it on the validation below decides.
    if (!schemas.hasSchema(rootNamespace)) {
        qCDebug(toolkit::loggingCategoryDevelopment()).noquote()
            << QCoreApplication::translate("devicedb", "Unsupported %1 view.xml schema version (xmlns) '%2'. %3")
                   .arg(kind, rootNamespace, path);
    }
    if (validate) {
        // Validation reads the whole file and puts it back at its start.
        const toolkit::ToolkitStatus validation = schemas.validate(*file, path);
        if (validation.isError()) {
            qCDebug(toolkit::loggingCategoryDevelopment()).noquote()
                << QCoreApplication::translate("devicedb", "%1: %2").arg(path, validation.message());
            return nullptr;
        }
    }
    // Ownership moves to the caller as a plain QFile pointer; QFile's virtual destructor lets it
    // be deleted as such.
    return file;
}

} // namespace norda::config_toolkit::devicedb
