#include "queryapi/bsp/bspjson.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/writetree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

#include <cerrno>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString bspOptKey = QStringLiteral("opt");
const QString bspPropsKey = QStringLiteral("props");
const QString bspTemplateKey = QStringLiteral("template");

QString bspJsonText(const char *text)
{
    return QCoreApplication::translate("", text);
}

bool isJsonMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// An array (each element as its text) or a single string.
bool bspStringList(const QVariant &value, QStringList &out)
{
    if (value.typeId() == QMetaType::QString) {
        out = QStringList{value.toString()};
        return true;
    }
    // What the setters put into memory, before any write and read.
    if (value.typeId() == QMetaType::QStringList) {
        out = value.toStringList();
        return true;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    QStringList list;
    for (const QVariant &element : value.toList())
        list.append(element.toString());
    out = list;
    return true;
}

// A string, or a number or boolean taken as its text.
bool bspMemberText(const QVariant &value, QString &out)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
        out = value.toString();
        return true;
    default:
        return false;
    }
}

} // namespace

BspJson::BspJson(QueryAPIErrorList *errors)
    : m_errors(errors)
{
}

BspJson::~BspJson() = default;

bool BspJson::read(const QString &filePath)
{
    m_filePath = filePath;
    // Read through the board folder's handle: a link in its place, or a pipe,
    // is refused without being followed or opened.
    const QFileInfo file(filePath);
    const QByteArray name = QFile::encodeName(file.fileName());
    TreeResult read;
    const OutsideTree folder = OutsideTree::open(file.absolutePath(), &read);
    // No file there (nor a folder to hold one) is an empty description.
    const bool noFolder = !folder.isOpen() && (read.error == ENOENT || read.error == ENOTDIR);
    if (noFolder || (folder.isOpen() && folder.type(name) == TreeEntryType::Missing))
        return true;
    QByteArray bytes;
    if (folder.isOpen())
        read = folder.readWhole(name, readcaps::propsJson, bytes);
    if (!read.ok()) {
        // The system refused the open, or the layer refused the entry.
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       read.error != 0
                                           ? bspJsonText("File %1 could not be opened.").arg(filePath)
                                           : WholeFileRead{{}, WholeFileRead::Failure::NotRegular, read.cause}.describe(
                                                 filePath)));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull() || document.isEmpty()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR, bspJsonText("File %1 could not be parsed: %2")
                                                                 .arg(filePath, parseError.errorString())));
        return false;
    }
    if (!document.isObject()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       bspJsonText("File %1 did not have the expected format.").arg(filePath)));
        return false;
    }
    m_data = document.object().toVariantMap();
    return true;
}

bool BspJson::write()
{
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(m_data)).toJson(QJsonDocument::Indented);
    // A board comes from outside: its props.json is written through the tree
    // of the board's application, never through a link.
    TreeResult opened;
    const QFileInfo file(m_filePath);
    const WriteTree board =
        m_filePath.isEmpty() ? WriteTree() : openBoardWriteTree(file.absolutePath(), false, opened);
    if (!board.isOpen()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       bspJsonText("File %1 could not be opened for writing.").arg(m_filePath)));
        return false;
    }
    const TreeResult written = board.tree.writeWhole(board.nameOf(file.fileName()), bytes);
    if (written.ok())
        return true;
    m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                   bspJsonText("Writing JSON to %1 failed: %2.").arg(m_filePath, written.cause)));
    return false;
}

bool BspJson::props(QVariantMap &section)
{
    section.clear();
    const auto opt = m_data.constFind(bspOptKey);
    if (opt == m_data.constEnd())
        return true;
    if (!isJsonMap(*opt)) {
        sectionFormatError(bspOptKey);
        return false;
    }
    const QVariantMap optMap = opt->toMap();
    const auto props = optMap.constFind(bspPropsKey);
    if (props == optMap.constEnd())
        return true;
    if (!isJsonMap(*props)) {
        sectionFormatError(bspPropsKey);
        return false;
    }
    section = props->toMap();
    return true;
}

void BspJson::setProps(const QVariantMap &section)
{
    const QVariant opt = m_data.value(bspOptKey);
    QVariantMap optMap = isJsonMap(opt) ? opt.toMap() : QVariantMap();
    optMap.insert(bspPropsKey, section);
    m_data.insert(bspOptKey, optMap);
}

bool BspJson::capabilities(QStringList &out)
{
    QVariantMap section;
    if (!props(section))
        return false;
    const auto member = section.constFind(QStringLiteral("capabilities"));
    if (member == section.constEnd())
        return true;
    if (!bspStringList(*member, out)) {
        sectionFormatError(QStringLiteral("capabilities"));
        return false;
    }
    return true;
}

bool BspJson::ignoreDirs(QStringList &out)
{
    QVariantMap section;
    if (!props(section))
        return false;
    const auto member = section.constFind(QStringLiteral("ignore_dirs"));
    if (member == section.constEnd())
        return true;
    if (!bspStringList(*member, out)) {
        sectionFormatError(QStringLiteral("ignore_dirs"));
        return false;
    }
    return true;
}

bool BspJson::chips(QVariantMap &out)
{
    QVariantMap section;
    if (!props(section))
        return false;
    const auto member = section.constFind(QStringLiteral("chips"));
    if (member == section.constEnd())
        return true;
    if (!isJsonMap(*member)) {
        sectionFormatError(QStringLiteral("chips"));
        return false;
    }
    out = member->toMap();
    return true;
}

bool BspJson::depsDir(QString &out)
{
    QVariantMap section;
    if (!props(section))
        return false;
    const auto member = section.constFind(QStringLiteral("deps_dir"));
    if (member == section.constEnd()) {
        out = QStringLiteral("deps");
        return true;
    }
    if (!bspMemberText(*member, out)) {
        sectionFormatError(QStringLiteral("deps_dir"));
        return false;
    }
    return true;
}

bool BspJson::templateMembers(const QString &idKey, const QString &versionKey, QString &id, QString &version)
{
    QVariantMap section;
    if (!props(section))
        return false;
    const QVariant templ = section.value(bspTemplateKey);
    if (!isJsonMap(templ))
        return false;
    const QVariantMap members = templ.toMap();
    if (!members.contains(idKey) || !members.contains(versionKey))
        return false;
    id = members.value(idKey).toString();
    version = members.value(versionKey).toString();
    return true;
}

bool BspJson::templateIdentity(QString &id, QString &version)
{
    return templateMembers(QStringLiteral("id"), QStringLiteral("version"), id, version);
}

void BspJson::rejectedTemplate(QString &id, QString &version)
{
    templateMembers(QStringLiteral("rejected-id"), QStringLiteral("rejected-version"), id, version);
}

bool BspJson::setSectionMember(const QString &member, const QVariant &value)
{
    QVariantMap section;
    if (!props(section))
        return false;
    section.insert(member, value);
    setProps(section);
    return true;
}

bool BspJson::setCapabilities(const QStringList &capabilities)
{
    return setSectionMember(QStringLiteral("capabilities"), capabilities);
}

bool BspJson::setChips(const QVariantMap &chips)
{
    return setSectionMember(QStringLiteral("chips"), chips);
}

bool BspJson::setMinTools(const QString &version)
{
    return setSectionMember(QStringLiteral("min_tools"), version);
}

bool BspJson::setDependencies(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    QVariantMap dependencies;
    for (const auto &request : requests) {
        if (request)
            dependencies.insert(request->assetName(), request->commit());
    }
    return setSectionMember(QStringLiteral("dependencies"), dependencies);
}

bool BspJson::storeTemplateMembers(const QString &idKey, const QString &versionKey, const QString &id,
                                   const QString &version)
{
    QVariantMap section;
    if (!props(section))
        return false;
    const QVariant templ = section.value(bspTemplateKey);
    QVariantMap members = isJsonMap(templ) ? templ.toMap() : QVariantMap();
    members.insert(idKey, id);
    members.insert(versionKey, version);
    section.insert(bspTemplateKey, members);
    setProps(section);
    return true;
}

bool BspJson::setTemplate(const QString &id, const QString &version)
{
    return storeTemplateMembers(QStringLiteral("id"), QStringLiteral("version"), id, version);
}

bool BspJson::setRejectedTemplate(const QString &id, const QString &version)
{
    if (!storeTemplateMembers(QStringLiteral("rejected-id"), QStringLiteral("rejected-version"), id, version))
        return false;
    return write();
}

void BspJson::sectionFormatError(const QString &member)
{
    m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                   bspJsonText("File %1 did not have a properly-formatted %2 section.")
                                       .arg(m_filePath, member)));
}

} // namespace varentek::lvx::lvxqueryapi
