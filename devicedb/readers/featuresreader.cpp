/*
 * Reads the Feature elements of a device features document into a map from feature name to type
 * names. readDeviceFeaturesFile describes the expected root and schema, and
 * readDeviceFeaturesElement does the walking once the stream stands on the root.
 */
#include "devicedb/readers/featuresreader.h"

#include "devicedb/readers/devicedbschemas.h"
#include "foundation/textutils.h"
#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace norda::config_toolkit::devicedb {

using namespace viewhobto;

QMap<QString, QStringList> readDeviceFeaturesElement(OutsideXmlReader &reader)
{
    QMap<QString, QStringList> features;
    if (!checkXmlVersion(reader, 1))
        return features;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"Feature") {
            const QString name = attributeText(reader, QLatin1String("name"));
            const QLatin1String typesName("types");
            // A feature without the types attribute is kept, with an empty list.
            const QStringList types = reader.attributes().hasAttribute(typesName)
                ? splitTextList(attributeText(reader, typesName))
                : QStringList();
            // A repeated name is an error on the stream, and the entry read first stays as it was.
            if (features.contains(name))
                reader.raiseError(QCoreApplication::translate("devicedb", "Duplicate parameter %1").arg(name));
            else
                features.insert(name, types);
        }
        // Skips whatever a Feature contains as well as unknown elements, so the loop meets only
        // direct children of the root.
        reader.skipCurrentElement();
    }
    return features;
}

const QString &deviceFeaturesSchemaPath()
{
    static const QString path = (registerDeviceDbSchemas(), QStringLiteral(":/dtd/zvdatafeatures_v1.xsd"));
    return path;
}

ZvPartFileResult<ZvHwFeatures> readDeviceFeaturesFile(const QString &path, bool validate)
{
    ZvPartFileFrame frame;
    frame.rootName = QStringLiteral("DeviceFeatures");
    frame.schemaPath = deviceFeaturesSchemaPath();
    return readPartFileModel<ZvHwFeatures>(path, validate, frame, [](OutsideXmlReader &reader, ZvHwFeatures &model) {
        model.features = readDeviceFeaturesElement(reader);
    });
}

} // namespace norda::config_toolkit::devicedb
