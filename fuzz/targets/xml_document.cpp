// An XML document validated against the device database's schema set, the
// way part files are: the schema is picked by the root's default namespace.
// Nothing but XmlParseException (no root element) may leave validation, and
// a document must get the same verdict twice, so that nothing of one
// document stays behind in the set's parser for the next.

#include "devicedb/readers/devicedbschemas.h"
#include "fuzz/fuzzcheck.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"

#include <QBuffer>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace xml = varentek::lvx::shared_toolkit::xml_utils;
using varentek::lvx::shared_toolkit::ToolkitStatus;

namespace {

xml::XmlSchemaSet *schemas = nullptr;

std::optional<ToolkitStatus> validated(const QByteArray &document)
{
    QBuffer device;
    device.setData(document);
    device.open(QIODevice::ReadOnly);
    try {
        return schemas->validate(device, QStringLiteral("fuzz.zvdata"));
    } catch (const xml::XmlParseException &) {
        return std::nullopt;
    }
}

void removeSchemas()
{
    delete schemas;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    norda::config_toolkit::devicedb::registerDeviceDbSchemas();
    schemas = new xml::XmlSchemaSet;
    std::atexit(removeSchemas);
    const QDir folder(QStringLiteral(":/dtd"));
    for (const QString &name : folder.entryList({QStringLiteral("*.xsd")}, QDir::Files))
        schemas->addSchema(folder.filePath(name));
    if (schemas->isEmpty())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document = lvxfuzz::bytes(data, size);
    const std::optional<ToolkitStatus> first = validated(document);
    const std::optional<ToolkitStatus> second = validated(document);
    LVX_FUZZ_CHECK(first.has_value() == second.has_value());
    if (first)
        LVX_FUZZ_CHECK(first->code() == second->code() && first->message() == second->message());
    return 0;
}
