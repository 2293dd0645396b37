/*
 * Reads a parameterised SVG and checks that the given substitutions cover the entities it refers
 * to. readParameterizedSvg loads the file under a size cap, passes it through the door, collects
 * the defaults of its document type and cuts that type out of the text. checkParameterizedImage
 * parses the remaining text with an LvxSvgEntityResolver, which answers the references now
 * undeclared and records the names used and missing. A failure ends the check with one issue;
 * otherwise all missing names share one issue, and unused names are only logged.
 */
#include "gui/paramview/parameterizedsvg.h"

#include "queryapi/outsidexmldoor.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/logcategories.h"

#include <QFileInfo>
#include <QObject>
#include <QXmlStreamReader>

#include <utility>

namespace norda::config_toolkit::paramview {
namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;
using varentek::lvx::shared_toolkit::loggingCategoryDevelopment;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

// Both values go in with one arg call, so a "%2" within the file name is not taken for a place
// marker.
QString parseErrorMessage(const QString& fileName, const QString& reason)
{
    return QObject::tr("error parsing '%1' - %2").arg(fileName, reason);
}

QString pluralSuffix(qsizetype count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

// The set is ordered and holds no name twice, so the same names give the same list, whatever their
// order in the file.
QString joinedNames(const std::set<QString>& names)
{
    QStringList list;
    for (const QString& name : names)
        list << name;
    return list.join(QStringLiteral(", "));
}

} // namespace

LvxSvgEntityResolver::LvxSvgEntityResolver(const QMap<QString, QString>& substitutions)
    : m_substitutions(substitutions)
{
}

// Has to be called before the parsing: until then a name without a substitution is answered with
// empty text.
void LvxSvgEntityResolver::setDefaultValues(const QMap<QString, QString>& values)
{
    m_defaultValues = values;
}

QString LvxSvgEntityResolver::resolveUndeclaredEntity(const QString& name)
{
    // The reader takes a null answer for "not declared" and fails; every
    // answer here is a text, if need be an empty one.
    const QString empty = QStringLiteral("");
    QString answer = empty;
    const auto substitution = m_substitutions.constFind(name);
    if (substitution != m_substitutions.constEnd()) {
        // Names are recorded before the limit is looked at, so both sets go on growing after it is
        // reached.
        m_usedNames.insert(name);
        answer = *substitution;
    } else {
        // A declared default lets the parsing go on, but the name still counts as missing.
        m_missingNames.insert(name);
        answer = m_defaultValues.value(name, empty);
    }
    if (m_limitExceeded)
        return empty;
    ++m_answers;
    m_answeredLength += answer.size();
    // The counters already include this answer: the 10000th can still go out, while the 10001st
    // sets the flag and is replaced by empty text, as is each one after it. The length works the
    // same way, with a total of exactly maxAnswerLength still allowed.
    if (m_answers > maxAnswers || m_answeredLength > maxAnswerLength) {
        m_limitExceeded = true;
        return empty;
    }
    return answer;
}

QString entityExpansionLimitText()
{
    return QObject::tr("entity expansion limit exceeded");
}

void appendImageCheckIssue(QList<LvxImageCheckIssue>& issues, const ZvStatus& status, const QString& context,
                           const QList<QPair<QString, QString>>& details)
{
    if (status.isSuccess())
        return;
    issues.append({status.code(), status.message(), context, details});
}

ZvResultOrError<LvxParameterizedSvg> readParameterizedSvg(const QString& fileName)
{
    // Read as a regular file of bounded size (a named pipe never blocks the
    // reading, a device never feeds it), into memory that grows with what is
    // read, never with the cap.
    const queryapi::WholeFileRead read = queryapi::readWholeFile(fileName, maxParameterizedSvgSize);
    if (read.failure == queryapi::WholeFileRead::Failure::Open)
        return failureStatus(QObject::tr("input file '%1' not found"), fileName);
    if (read.failure == queryapi::WholeFileRead::Failure::TooLarge)
        return failureStatus(parseErrorMessage(fileName, QObject::tr("file too large")));
    if (!read.ok())
        return failureStatus(read.describe(fileName));
    QByteArray bytes = read.bytes;

    // The door reads the whole file; the reader below, only the prolog up to
    // the end of the document type, where the declarations stand (the
    // renderer reads the rest). Each charges a budget of its own.
    queryapi::OutsideDocumentBudget doorBudget(fileName, queryapi::OutsideDocumentLimits::picture());
    queryapi::OutsideXmlDoor door(queryapi::OutsideXmlFormat::ParameterizedSvg, queryapi::OutsideXmlPart::Document,
                                  &doorBudget);
    if (!door.admit(bytes))
        return failureStatus(parseErrorMessage(fileName, door.refusal().message));

    LvxParameterizedSvg svg;
    // The door found the document type where a parser finds it, so that a
    // look-alike in a comment or an attribute stays.
    const queryapi::OutsideXmlSpan documentType = door.documentTypeSpan();
    // A file without a document type keeps its text, apart from the carriage returns, and yields
    // no defaults.
    if (!documentType.isEmpty()) {
        queryapi::OutsideXmlReader reader(bytes.first(documentType.end), queryapi::OutsideXmlFormat::ParameterizedSvg);
        reader.budget().setDocumentName(fileName);
        while (!reader.atEnd()) {
            if (reader.hasError())
                return failureStatus(parseErrorMessage(fileName, reader.errorString()));
            if (reader.tokenType() == QXmlStreamReader::DTD) {
                // The stream reader offers the entity declarations only while it stands on the DTD
                // token, so they are copied out before any further read. The bytes were cut right
                // after the document type, so there is nothing more to read either.
                for (const QXmlStreamEntityDeclaration& declaration : reader.stream().entityDeclarations())
                    svg.defaultValues.insert(declaration.name().toString(), declaration.value().toString());
                break;
            }
            reader.readNext();
        }
        // The text goes without its document type, whose defaults the
        // resolver answers.
        bytes.remove(documentType.begin, documentType.end - documentType.begin);
    }
    // Every carriage return goes, as a text-mode read drops them.
    bytes.replace("\r", "");
    // The references stay in the text with no declaration left to cover them; a parser therefore
    // asks its resolver for each, except those built into XML such as &amp;.
    svg.text = std::move(bytes);
    return svg;
}

QList<LvxImageCheckIssue> checkParameterizedImage(const QString& fileName,
                                                  const QMap<QString, QString>& substitutions,
                                                  const QString& context)
{
    QList<LvxImageCheckIssue> issues;
    // Without substitutions the file is not even opened, so a missing or broken one gives no issue
    // here.
    if (substitutions.isEmpty())
        return issues;
    const ZvResultOrError<LvxParameterizedSvg> svg = readParameterizedSvg(fileName);
    if (!svg.hasValue()) {
        appendImageCheckIssue(issues, svg.status(), context);
        return issues;
    }

    LvxSvgEntityResolver resolver(substitutions);
    resolver.setDefaultValues(svg.value().defaultValues);
    queryapi::OutsideXmlReader reader(svg.value().text, queryapi::OutsideXmlFormat::Svg);
    reader.budget().setDocumentName(fileName);
    // Needed before the first readNext, or the undeclared references would fail the parsing. The
    // reader gets a pointer, and the resolver, declared earlier, outlives it.
    reader.setEntityResolver(&resolver);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError()) {
            appendImageCheckIssue(issues, failureStatus(parseErrorMessage(fileName, reader.errorString())), context);
            return issues;
        }
        // Empty text is a valid answer to the reader, so reaching the limit raises no parse error
        // and is checked after each token; otherwise an image with parts left out would pass.
        if (resolver.limitExceeded()) {
            appendImageCheckIssue(issues, failureStatus(parseErrorMessage(fileName, entityExpansionLimitText())),
                                  context);
            return issues;
        }
    }
    if (reader.hasError()) {
        appendImageCheckIssue(
            issues, failureStatus(QObject::tr("Error parsing '%1': %2").arg(fileName, reader.errorString())), context);
        return issues;
    }

    const std::set<QString>& missing = resolver.missingNames();
    // With a substitution for a only, a file that refers to a and b reports the count 1, without
    // the plural "s", and the list "b".
    if (!missing.empty()) {
        const QString message =
            QObject::tr("The parameterized image in '%1' refers to %2 variable%3 that are not specified in the "
                        "corresponding image parameter in the personality: %4")
                .arg(fileName, QString::number(missing.size()), pluralSuffix(qsizetype(missing.size())),
                     joinedNames(missing));
        appendImageCheckIssue(issues, failureStatus(message), context);
    }

    // Substitutions whose names the parser never asked for.
    std::set<QString> unused;
    for (auto it = substitutions.constBegin(); it != substitutions.constEnd(); ++it) {
        if (!resolver.usedNames().count(it.key()))
            unused.insert(it.key());
    }
    // The suffix is what follows the last dot, in lower case: "logo.SVG" gives "svg" and no
    // warning.
    if (QFileInfo(fileName).suffix().toLower() != QLatin1String("svg")) {
        qCWarning(loggingCategoryLocal()).noquote()
            << QObject::tr("image parameter file '%1' does not have an .svg file extension, but substitutions were "
                           "performed for it")
                   .arg(fileName);
    }
    if (!unused.empty()) {
        qCDebug(loggingCategoryDevelopment()).noquote()
            << QObject::tr("%1 parameter%2 specified in substitution list but not used in '%3': %4")
                   .arg(QString::number(unused.size()), pluralSuffix(qsizetype(unused.size())), fileName,
                        joinedNames(unused));
    }
    return issues;
}

} // namespace norda::config_toolkit::paramview
