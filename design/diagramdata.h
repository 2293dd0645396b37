#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <map>
#include <set>
#include <tuple>

namespace norda::config_toolkit {

// What the server draws of one resource diagram.
struct ZvDiagramShapeData
{
    QHash<QString, QString> shapeMap;
    QHash<QString, QString> textMap;
    QHash<QString, QString> tooltipMap;
    std::set<QString> hiddenShapes;
    std::map<QString, QString> parameterMap;
};

// The diagram's shapes and motifs as JSON, byte for byte.
struct ZvDiagramJson
{
    QByteArray jsonShapes = "{}";
    QByteArray jsonMotifs = "[]";
};

// Resource id, diagram type, whether routing data are needed; ordered in
// that order, texts case-sensitively.
struct ZvDiagramKey
{
    QString resourceId;
    QString diagramType;
    bool requiresRoutingData = false;

    friend bool operator<(const ZvDiagramKey &left, const ZvDiagramKey &right)
    {
        return std::tie(left.resourceId, left.diagramType, left.requiresRoutingData)
               < std::tie(right.resourceId, right.diagramType, right.requiresRoutingData);
    }
};

} // namespace norda::config_toolkit
