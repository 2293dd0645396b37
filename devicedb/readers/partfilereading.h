#pragma once

#include "devicedb/readers/outsidexmlreaderfwd.h"
#include "foundation/resultorerror.h"
#include "queryapi/outsidedocumentbudget.h"
#include "toolkit/toolkitstatus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <system_error>

class QFile;

namespace varentek::lvx::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace norda::config_toolkit::devicedb {

// What every part-file reader returns: the model, or why there is none.
template<typename Model>
using ZvPartFileResult = ZvResultOrError<std::shared_ptr<Model>>;

// The toolkit's status as a configurator status, code and message unchanged.
ZvStatus toZvStatus(const varentek::lvx::shared_toolkit::ToolkitStatus &status);

// "<path>: <reason>", for files that do not open or do not unpack.
ZvStatus partFileFailure(const QString &path, const QString &reason);
// "<path>(<line>,<column>): <error>" from the stream's position and error.
ZvStatus partFileStreamFailure(const QString &path, const OutsideXmlReader &reader);

// Opens a regular file read-only (a named pipe or a device is refused) and
// returns its document, plain or packed. Read it with an OutsideXmlReader,
// which guards it in the same pass.
ZvResultOrError<QByteArray> readPartFileBytes(const QString &path);
// The document of a file already opened (path for messages), inflated to
// no more than `mostBytes` (a part file's limit unless said); `tooLarge`,
// when given, says whether it failed for holding more.
ZvResultOrError<QByteArray> readPartFileBytes(QFile &file, const QString &path, qint64 mostBytes = -1,
                                              bool *tooLarge = nullptr);

// What reading the part file at path may spend (the limits of a part file),
// named after it.
varentek::lvx::lvxqueryapi::OutsideDocumentBudget partFileBudget(const QString &path);

// The process-wide set of these schemas, loaded on first use: loading a
// grammar costs more than validating a small file against it. Main thread
// only.
varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet &partFileSchemaSet(const QStringList &schemaPaths);

// The current element's attribute as written; empty when absent.
QString attributeText(const OutsideXmlReader &reader, QLatin1String name);
// The attribute as a decimal 32-bit integer; 0 when it does not parse.
qint32 attributeNumber(const OutsideXmlReader &reader, QLatin1String name);

// Raises "Unrecognized element <name>" for the element the stream is on.
void raiseUnrecognizedElement(OutsideXmlReader &reader);
// Reads the current element's xml_version as a decimal integer; when it does
// not parse (absent included) or lies outside [lowest, highest], raises
// "Unsupported version <text>" and returns false.
bool checkXmlVersion(OutsideXmlReader &reader, int highest, int lowest = std::numeric_limits<int>::min());

// How the frame finds the root element before the walk.
enum class ZvPartFileRootCheck {
    // The first start element must be named rootName ("Unrecognized element
    // <name>" otherwise).
    Name,
    // The root must be named rootName, or XmlParseException leaves the
    // reader; its default namespace must be in the schema set
    // ("Unsupported version <namespace>" otherwise).
    NamespaceInSet,
    // The walk is called before the first start element and finds the root
    // itself.
    Walk,
};

// How a reader of a single schema (one file format version) or of a schema
// set (every version of its format) validates, reads and checks its root.
struct ZvPartFileFrame
{
    QString rootName;
    ZvPartFileRootCheck rootCheck = ZvPartFileRootCheck::Name;
    // A single schema: the file as stored is validated against it alone.
    QString schemaPath;
    // A schema set: the file as stored is validated against the schema of
    // its namespace.
    varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet *schemaSet = nullptr;
    // False: the stream reads the opened file as it is, so a packed file
    // cannot be read.
    bool unpack = true;
};

// Called with the stream on the root's start element (before the first
// start element with ZvPartFileRootCheck::Walk); fills the caller's model
// and raises its errors on the stream.
using ZvPartFileWalk = std::function<void(OutsideXmlReader &reader)>;

// Validates when asked, opens and reads the file, checks the root and walks
// it. Success, or the failure of the first step that failed: a validation
// status unchanged, "<path>: <reason>", or the stream's error as
// "<path>(<line>,<column>): <error>".
ZvStatus readPartFile(const QString &path, bool validate, const ZvPartFileFrame &frame,
                      const ZvPartFileWalk &walkRoot);

// readPartFile into a new model that the walk fills; no model on failure.
template<typename Model, typename Walk>
ZvPartFileResult<Model> readPartFileModel(const QString &path, bool validate, const ZvPartFileFrame &frame, Walk &&walk)
{
    auto model = std::make_shared<Model>();
    const ZvStatus status = readPartFile(path, validate, frame, [&](OutsideXmlReader &reader) { walk(reader, *model); });
    if (!status.isSuccess())
        return status;
    return model;
}

// Status builders kept for callers outside the readers.
varentek::lvx::shared_toolkit::ToolkitStatus makeStatus(int code, const QString &message);
// The error value as the code, its category's text as the message.
varentek::lvx::shared_toolkit::ToolkitStatus statusFromErrorValue(const std::error_code &error);

} // namespace norda::config_toolkit::devicedb
