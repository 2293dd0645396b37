#pragma once

#include "foundation/resultorerror.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QXmlStreamEntityResolver>

#include <set>

namespace norda::config_toolkit::paramview {

// Answers the entity references of a parameterised SVG: the image
// parameter's substitution first, else the file's declared default, else
// empty text. The stream reader parses every answer again, so an answer that
// refers to itself would never end: after maxAnswers answers or
// maxAnswerLength characters in all the resolver answers empty text and
// records that the limit was reached.
class LvxSvgEntityResolver : public QXmlStreamEntityResolver
{
public:
    static constexpr int maxAnswers = 10000;
    static constexpr qsizetype maxAnswerLength = 1024 * 1024;

    explicit LvxSvgEntityResolver(const QMap<QString, QString>& substitutions);

    void setDefaultValues(const QMap<QString, QString>& values);
    QString resolveUndeclaredEntity(const QString& name) override;

    const std::set<QString>& usedNames() const { return m_usedNames; }
    // Names not substituted, whether or not the file declares a default.
    const std::set<QString>& missingNames() const { return m_missingNames; }
    bool limitExceeded() const { return m_limitExceeded; }

private:
    QMap<QString, QString> m_substitutions;
    QMap<QString, QString> m_defaultValues;
    std::set<QString> m_usedNames;
    std::set<QString> m_missingNames;
    int m_answers = 0;
    qsizetype m_answeredLength = 0;
    bool m_limitExceeded = false;
};

// A parameterised SVG file's text (its bytes, as the readers take them)
// without its DOCTYPE, and the defaults that its internal subset declares.
struct LvxParameterizedSvg
{
    QByteArray text;
    QMap<QString, QString> defaultValues;
};

struct LvxImageCheckIssue
{
    int code = -1;
    QString message;
    QString context;
    QList<QPair<QString, QString>> details;
};

// Appends an issue for a failed status; a success appends nothing.
void appendImageCheckIssue(QList<LvxImageCheckIssue>& issues, const ZvStatus& status, const QString& context,
                           const QList<QPair<QString, QString>>& details = {});

// Device data may hold any file; larger ones are refused before reading.
constexpr qint64 maxParameterizedSvgSize = 16 * 1024 * 1024;

// The reason given when the resolver stopped answering.
QString entityExpansionLimitText();

ZvResultOrError<LvxParameterizedSvg> readParameterizedSvg(const QString& fileName);

// At most one issue: the file cannot be read or parsed with these
// substitutions, or it refers to names that they do not supply. Unused
// substitutions and a suffix other than svg are only logged.
QList<LvxImageCheckIssue> checkParameterizedImage(const QString& fileName,
                                                  const QMap<QString, QString>& substitutions,
                                                  const QString& context);

} // namespace norda::config_toolkit::paramview
