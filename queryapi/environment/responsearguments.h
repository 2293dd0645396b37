#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace varentek::lvx::lvxqueryapi {

class Logger;
class QueryAPIErrorList;

// What the NAME=VALUE settings of the library's arguments set.
struct ResponseSettings
{
    QString testToolsDir;     // TEST_TOOLS_DIR
    QString responseToolsDir; // LVX_TOOLS_DIR
    QString testAppDir;       // TEST_APP_DIR
    bool bypassToolsCheck = false;
    std::optional<int> gitJobFailCount;
    // Every other name, and LVX_TOOLS_DIR; a later value replaces an earlier.
    QMap<QString, QString> variables;
};

// Expands the library's own arguments: "@file" takes the lines of a response
// file in its place, "@NAME=VALUE" stays and sets one variable. Every line of
// a response file is an argument and a setting at once. The pack registry
// overrides are process-wide and set as they are read.
class ResponseArguments
{
public:
    // `logger` receives the test-override lines and must outlive this object.
    explicit ResponseArguments(Logger &logger);

    // False when a response file cannot be read; the arguments after it are
    // then left out.
    bool expandArguments(const QStringList &raw, QStringList &out, QueryAPIErrorList &errors);
    bool readResponseFile(const QString &path, QStringList &out, QueryAPIErrorList &errors);
    // `source` is the file path, or "CMDLINE" with line 0 for an inline pair.
    bool applyResponseFileLine(const QString &source, int lineNumber, const QString &line,
                               QueryAPIErrorList &errors);

    const ResponseSettings &settings() const { return m_settings; }

private:
    void logOverride(const QString &text);

    Logger &m_logger;
    ResponseSettings m_settings;
};

} // namespace varentek::lvx::lvxqueryapi
