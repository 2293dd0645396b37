/*
 * Turns a file of MpcLocation elements into a hash from ID to parsed chip location, and answers
 * lookups in both directions. Opening, validation and the root check are left to readPartFile; the
 * walk here only fills the model. That model is returned only when the whole read succeeded, so a
 * caller gets either every accepted entry or a failure status.
 */
#include "devicedb/readers/mpclocationsreader.h"

#include "devicedb/readers/memoryattributes.h"
#include "queryapi/outsidexmlreader.h"

#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewstudio;

namespace {

void readMpcLocations(OutsideXmlReader &reader, ZvHwMpcLocations &model)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != u"MpcLocation") {
            reader.skipCurrentElement();
            continue;
        }
        const QString mpcId = viewhobto::memory::requiredAttribute(reader, u"mpcId");
        const QString locationText = viewhobto::memory::requiredAttribute(reader, u"location");
        try {
            const ZvHwMpcLocations::Location location = ZvHwMpcLocations::Location::fromText(locationText);
            // An element that raised an error fails the file; it is not stored.
            if (!reader.hasError())
                model.insert(mpcId, location);
        } catch (const fitter::fitlib::ZvFitChipLocationParseException &exception) {
            // Turned into a stream error so that readPartFile reports it with path, line and
            // column; uncaught, it would leave the reader as an exception.
            reader.raiseError(QString::fromUtf8(exception.what()));
            return;
        }
        // Moves past the end tag. Without this the next readNextStartElement would meet it, return
        // false and end the loop after one location.
        reader.skipCurrentElement();
    }
}

} // namespace

std::optional<ZvHwMpcLocations::Location> ZvHwMpcLocations::location(const QString &mpcId) const
{
    const auto found = m_locations.constFind(mpcId);
    if (found == m_locations.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> ZvHwMpcLocations::mpcIdForLocation(const QString &locationText) const
{
    // The hash is keyed by ID, so the reverse lookup is a linear scan over what text() yields for
    // each location.
    for (auto it = m_locations.cbegin(); it != m_locations.cend(); ++it) {
        if (it->text() == locationText)
            return it.key();
    }
    return std::nullopt;
}

const QString &mpcLocationsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/zvmpclocations_v1.xsd");
    return path;
}

ZvPartFileResult<ZvHwMpcLocations> readMpcLocationsFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("MpcLocations");
    frame.schemaPath = mpcLocationsSchemaPath();
    auto model = std::make_shared<ZvHwMpcLocations>();
    const ZvStatus status =
        readPartFile(path, validate, frame, [&](OutsideXmlReader &reader) { readMpcLocations(reader, *model); });
    if (!status.isSuccess())
        return status;
    return model;
}

} // namespace norda::config_toolkit::devicedb
