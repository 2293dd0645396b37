#pragma once

#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/queryapierror.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QDomDocument;

namespace varentek::lvx::lvxqueryapi {

class Logger;

// Where and why a manifest could not be read as XML.
struct XmlReadFailure
{
    QString message;
    int line = 0;
    int column = 0;
};

// The base of the manifest parsers: the bytes of one downloaded document and
// the URL they came from, the findings of the last parse and the progress
// reports that the loader follows. A parser serves one document.
class ManifestParserBase : public QObject
{
    Q_OBJECT

public:
    ManifestParserBase(Logger &logger, const QByteArray &data, const QUrl &url);
    ~ManifestParserBase() override;

    // Reads the document into the subclass's results and the findings; true
    // when the document is usable by the subclass's rule.
    virtual bool parse() = 0;

    // The bytes a document of the family may hold: what a download of one
    // may take, inflated.
    static qint64 maxDocumentBytes() { return OutsideDocumentLimits::manifest()[OutsideCost::Bytes]; }

    Logger &logger() const { return *m_logger; }
    const QByteArray &data() const { return m_data; }
    const QUrl &url() const { return m_url; }
    QueryAPIErrorList &errors() { return m_errors; }
    const QueryAPIErrorList &errors() const { return m_errors; }

    // Appends unless an equal finding (level and text) is listed already.
    void addError(const QueryAPIError &error);
    // The message with " [url: <url>, line: <line>]" appended.
    void addErrorAt(const QString &message, int line, LoggingLevels level);
    void clearErrors() { m_errors.clear(); }

    // Each writes `text` to the log as a DEBUG message of verbosity `level`,
    // then emits its signal, whether or not the log kept the message.
    void reportStartStep(int level, const QString &text);
    void reportFinishStep(int level, const QString &text, bool success);
    void reportVerboseOutput(int level, const QString &text);

signals:
    void startStep(int level, const QString &step);
    void finishStep(int level, const QString &step, bool success);
    void verboseOutput(int level, const QString &step) const;

protected:
    // The URL as findings and step texts show it: without user info.
    QString urlText() const;
    // Reads the bytes as a DOM document with line numbers; no external
    // entity or DTD is fetched and entity expansion is bounded. Starts the
    // parse's one budget, which the reading charges first.
    bool readDocument(QDomDocument &document, XmlReadFailure &failure);
    // What this parse may still spend; the steps after reading charge it too.
    OutsideDocumentBudget &budget() { return m_budget; }
    // "XML error parsing '<url>'. Location <line>,<column>. Error: <message>".
    QString xmlErrorText(const XmlReadFailure &failure) const;
    // "Expected <expected> but found <found> [url: <url>, line: <line>]".
    QString unexpectedRootText(const QString &expected, const QString &found, int line) const;
    bool hasErrorFindings() const { return m_errors.errorCount() > 0; }

private:
    Logger *m_logger;
    QByteArray m_data;
    QUrl m_url;
    QueryAPIErrorList m_errors;
    OutsideDocumentBudget m_budget;
};

} // namespace varentek::lvx::lvxqueryapi
