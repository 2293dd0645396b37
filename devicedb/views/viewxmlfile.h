#pragma once

#include <QString>

#include <memory>

class QFile;

namespace varentek::lvx::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace norda::config_toolkit::devicedb {

// Opens the view.xml of a view folder for reading, for one kind of view
// ("hobto", "module"): notes on the development log a root namespace that
// none of the kind's schemas knows, and validates the file when asked.
// Gives the open file at its start, or nothing after a development line
// saying why. Throws XmlParseException for a file without a start element.
std::unique_ptr<QFile> openViewXmlFile(const QString &viewFolder, const QString &kind,
                                       varentek::lvx::shared_toolkit::xml_utils::XmlSchemaSet &schemas,
                                       bool validate);

} // namespace norda::config_toolkit::devicedb
