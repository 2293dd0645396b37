#include "gui/paramview/svgwidget.h"

#include "gui/paramview/paramimagewidgets.h"
#include "queryapi/outsidexml.h"
#include "shell/scaling.h"
#include "toolkit/logcategories.h"

#include <QSvgRenderer>

namespace norda::config_toolkit::paramview {

using varentek::lvx::shared_toolkit::loggingCategoryLocal;

LvxSvgWidget::LvxSvgWidget(QWidget* parent)
    : QSvgWidget(parent)
    , m_entityResolver({})
{
}

LvxSvgWidget::LvxSvgWidget(const QString& fileName, const QMap<QString, QString>& substitutions, QWidget* parent)
    : QSvgWidget(parent)
    , m_fileName(fileName)
    , m_entityResolver(substitutions)
{
    paintImageBackground(this);
    load();
}

QSize LvxSvgWidget::sizeHint() const
{
    return QSize(width(), heightForWidthScaled(width(), renderer()->defaultSize()));
}

void LvxSvgWidget::load()
{
    const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(m_fileName);
    if (!svg.hasValue()) {
        qCWarning(loggingCategoryLocal()) << "Failed to read default entity values from" << m_fileName << " - "
                                          << svg.status().message();
        return;
    }
    m_entityResolver.setDefaultValues(svg.value().defaultValues);
    m_svgText = svg.value().text;
    render();
}

void LvxSvgWidget::render()
{
    m_xmlReader.clear();
    m_xmlReader.setEntityResolver(&m_entityResolver);
    m_xmlReader.addData(m_svgText);
    // The renderer reads the document itself into a tree that it walks
    // recursively, so it cannot be watched token by token: the same reading
    // passes the outside-input guard first, with the same answers to entity
    // references and, as the renderer turns namespace processing off on the
    // reader it is given, without it (else the check would stop at an
    // undeclared prefix that the renderer reads past). The check reads it as
    // a picture, so that the renderer never opens what it refers to; the
    // document type is already gone from the text. A refused document is not
    // drawn; one cut short by the resolver's limit is not the picture the
    // file describes, and neither is one the reader gave up on.
    namespace queryapi = varentek::lvx::lvxqueryapi;
    LvxSvgEntityResolver checkResolver = m_entityResolver;
    queryapi::OutsideDocumentBudget budget(m_fileName, queryapi::OutsideDocumentLimits::picture());
    QString failure = queryapi::checkOutsideXml(m_svgText, queryapi::XmlNamespaces::Ignored, &checkResolver,
                                                queryapi::OutsideXmlFormat::Svg, &budget)
                          .message;
    if (failure.isEmpty()) {
        renderer()->load(&m_xmlReader);
        if (m_entityResolver.limitExceeded())
            failure = entityExpansionLimitText();
        else if (m_xmlReader.hasError())
            failure = m_xmlReader.errorString();
    }
    if (!failure.isEmpty()) {
        qCWarning(loggingCategoryLocal()) << "Failed to render" << m_fileName << " - " << failure;
        renderer()->load(QByteArray());
    }
    renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
}

} // namespace norda::config_toolkit::paramview
