#include "queryapi/manifests/manifestparserbase.h"

#include "queryapi/logger.h"
#include "queryapi/manifests/urldisplay.h"
#include "queryapi/outsidexml.h"

#include <QDomDocument>

namespace varentek::lvx::lvxqueryapi {

ManifestParserBase::ManifestParserBase(Logger &logger, const QByteArray &data, const QUrl &url)
    : m_logger(&logger)
    , m_data(data)
    , m_url(url)
{
}

ManifestParserBase::~ManifestParserBase() = default;

void ManifestParserBase::addError(const QueryAPIError &error)
{
    m_errors.append(error);
}

void ManifestParserBase::addErrorAt(const QString &message, int line, LoggingLevels level)
{
    addError(QueryAPIError(level, QStringLiteral("%1 [url: %2, line: %3]")
                                      .arg(message, urlText(), QString::number(line))));
}

void ManifestParserBase::reportStartStep(int level, const QString &text)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, level, text);
    emit startStep(level, text);
}

void ManifestParserBase::reportFinishStep(int level, const QString &text, bool success)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, level, text);
    emit finishStep(level, text, success);
}

void ManifestParserBase::reportVerboseOutput(int level, const QString &text)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, level, text);
    emit verboseOutput(level, text);
}

QString ManifestParserBase::urlText() const
{
    return urlForDisplay(m_url);
}

bool ManifestParserBase::readDocument(QDomDocument &document, XmlReadFailure &failure)
{
    // The document model is built only from a document that passed the door
    // and the guard: no document type with declarations (the model makes a
    // node for every declared default of every element), no token past the
    // limits (the model's reader checks attributes in quadratic time), no
    // deep nesting. The check reads with the model's own settings (no
    // namespace processing), so that it stops where the model would stop.
    m_budget = OutsideDocumentBudget(urlText(), OutsideDocumentLimits::manifest());
    const OutsideXmlRefusal refusal = checkOutsideXml(m_data, XmlNamespaces::Ignored, nullptr, OutsideXmlFormat::Data,
                                                      &m_budget);
    if (refusal.refused()) {
        failure.message = refusal.message;
        failure.line = int(refusal.line);
        failure.column = int(refusal.column);
        return false;
    }
    return document.setContent(m_data, false, &failure.message, &failure.line, &failure.column);
}

QString ManifestParserBase::xmlErrorText(const XmlReadFailure &failure) const
{
    return QStringLiteral("XML error parsing '%1'. Location %2,%3. Error: %4")
        .arg(urlText(), QString::number(failure.line), QString::number(failure.column),
             failure.message);
}

QString ManifestParserBase::unexpectedRootText(const QString &expected, const QString &found,
                                               int line) const
{
    return QStringLiteral("Expected <%3> but found <%4> [url: %1, line: %2]")
        .arg(urlText(), QString::number(line), expected, found);
}

} // namespace varentek::lvx::lvxqueryapi
