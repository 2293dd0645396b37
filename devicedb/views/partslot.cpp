#include "devicedb/views/partslot.h"

#include "toolkit/xmlparseexception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace norda::config_toolkit::devicedb {

ZvStatus callPartLoader(const std::function<ZvStatus()> &load)
{
    // The connections reader throws for a missing or misnamed root. Letting
    // that pass would leave the slot filled with a listed success and no
    // model, which every consumer takes for a usable model.
    try {
        return load();
    } catch (const varentek::lvx::shared_toolkit::xml_utils::XmlParseException &exception) {
        return failureStatus(exception.message());
    }
}

ZvStatus unlistedPartFileFailure()
{
    return failureStatus(QCoreApplication::translate("devicedb", "The view names no such part file."));
}

std::optional<QString> fixedPartFilePath(const QString &viewFolder, const QString &fileName)
{
    const QString path = QDir(viewFolder).absoluteFilePath(fileName);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

} // namespace norda::config_toolkit::devicedb
