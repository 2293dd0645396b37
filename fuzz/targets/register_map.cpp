// The register-map files an asset's props.json names, written into lvx.mk.
// Whatever the values, the register-map line stays one line of plain paths:
// no control character, no "#" and no "$" but the search references the
// writer itself puts in front.

#include "fuzz/fuzzcheck.h"
#include "queryapi/changes/makefiletext.h"
#include "queryapi/queryapierror.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject props = QJsonDocument::fromJson(lvxfuzz::bytes(data, size)).object();
    // Every component the asset names, so that each of its values is looked at.
    QStringList components;
    const QJsonObject svd = props.value(QStringLiteral("opt")).toObject().value(QStringLiteral("svd")).toObject();
    for (const QString &key : svd.keys()) {
        if (key.startsWith(QStringLiteral("COMPONENT_")))
            components.append(key.mid(10));
    }
    const QList<RegisterMapValue> values = registerMapValues(props, components);
    LVX_FUZZ_CHECK(values.size() <= components.size());

    LvxMkContent content;
    content.device = QStringLiteral("DEV1");
    content.components = components;
    content.registerMaps = {{QStringLiteral("/w/libs/lib"), props, QStringLiteral("lib")},
                            {QStringLiteral("/w/libs/other"), props, QString()}};
    QueryAPIErrorList errors;
    const QString text = lvxMkText(content, errors);
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x08\\x0b-\\x1f\\x7f#$]"));
    const QString marker = QStringLiteral("\n# Register map file\nDEVICE_DEV1_SVD=");
    const qsizetype at = text.indexOf(marker);
    if (at < 0) {
        for (const RegisterMapValue &value : values)
            LVX_FUZZ_CHECK(!value.safe);
        return 0;
    }
    const QString rest = text.mid(at + marker.size());
    LVX_FUZZ_CHECK(rest.endsWith(QLatin1Char('\n')) && rest.count(QLatin1Char('\n')) == 1);
    QString line = rest;
    line.replace(QStringLiteral("$(SEARCH_lib)/"), QString());
    LVX_FUZZ_CHECK(!unsafe.match(line.chopped(1)).hasMatch());
    // A backslash before the line end would join the next line to this one.
    LVX_FUZZ_CHECK(!line.chopped(1).endsWith(QLatin1Char('\\')));
    return 0;
}
