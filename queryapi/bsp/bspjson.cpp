/*
 * Keeps a board's props.json in memory as a variant map and writes it back without losing what
 * another program saved meanwhile. read fills the map and remembers the exact bytes; the setters
 * change the map, and write puts it on disk. When the file's bytes are no longer the remembered
 * ones, write merges three ways: the remembered content is the base, the map is one side and the
 * file the other. Members under opt.props are reached through props, so a malformed section is
 * reported and the member setters leave it as it is. Errors go to the list given at construction,
 * which must outlive the object.
 */
#include "queryapi/bsp/bspjson.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/bsp/boardfileupdate.h"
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

// The three nest: template lies in props, and props in opt, at the top level of the file.
const QString bspOptKey = QStringLiteral("opt");
const QString bspPropsKey = QStringLiteral("props");
const QString bspTemplateKey = QStringLiteral("template");

QString bspJsonText(const char *text)
{
    return QCoreApplication::translate("", text);
}

// An absent member, looked up with value(), is an invalid variant and so no map either;
// templateMembers and storeTemplateMembers rely on that.
bool isJsonMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// An array (each element as its text) or a single string.
bool bspStringList(const QVariant &value, QStringList &out)
{
    // A lone string "a" reads as the list of that one entry. When the value is refused, out keeps
    // what it had.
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
    // A number 3 becomes "3"; an element that has no text form, such as an object, becomes an
    // empty string.
    for (const QVariant &element : value.toList())
        list.append(element.toString());
    out = list;
    return true;
}

// A string, or a number or boolean taken as its text.
bool bspMemberText(const QVariant &value, QString &out)
{
    // Whole numbers may arrive as LongLong and others as Double. The boolean true gives "true";
    // null, lists and objects are refused.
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

// `theirs` with each member that `mine` changed from `base` as `mine` has
// it; an object changed on both sides is merged member by member. False,
// with `conflict` naming the member ("opt.props.capabilities"), when both
// changed a member in different ways.
bool mergeMemberEdits(const QVariantMap &base, const QVariantMap &mine, QVariantMap &theirs, const QString &path,
                      QString &conflict)
{
    // Members found in theirs alone are not visited, and so stay as the other side added them.
    QStringList keys = base.keys() + mine.keys();
    keys.removeDuplicates();
    for (const QString &key : std::as_const(keys)) {
        const bool inBase = base.contains(key);
        const bool inMine = mine.contains(key);
        const bool inTheirs = theirs.contains(key);
        const QVariant was = base.value(key);
        const QVariant now = mine.value(key);
        const QVariant other = theirs.value(key);
        // Unchanged on this side, so whatever theirs holds stands, a removal included. Presence is
        // compared as well as value, to tell a missing member from one that holds nothing.
        if (inMine == inBase && now == was)
            continue;
        // Changed on this side alone: with base 1, mine 2 and theirs 1 the result is 2, and a
        // member removed here is removed there.
        if (inTheirs == inBase && other == was) {
            if (inMine)
                theirs.insert(key, now);
            else
                theirs.remove(key);
            continue;
        }
        // Both sides made the same change, or both removed the member.
        if (inTheirs == inMine && other == now)
            continue;
        const QString member = path.isEmpty() ? key : path + QLatin1Char('.') + key;
        // All three must be objects. From base {a:1, b:1}, mine {a:2, b:1} and theirs {a:1, b:3}
        // comes {a:2, b:3}. An object that both sides added with different content has no base to
        // compare with, and is a conflict.
        if (isJsonMap(was) && isJsonMap(now) && isJsonMap(other)) {
            QVariantMap merged = other.toMap();
            if (!mergeMemberEdits(was.toMap(), now.toMap(), merged, member, conflict))
                return false;
            theirs.insert(key, merged);
            continue;
        }
        // theirs may already carry some of the edits by now, so a caller must drop it when the
        // result is false.
        conflict = member;
        return false;
    }
    return true;
}

// The top-level object of a props.json, or why there is none.
std::optional<QVariantMap> bspJsonObject(const QByteArray &bytes, QString &problem)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull() || document.isEmpty()) {
        problem = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        problem = bspJsonText("it is no JSON object");
        return std::nullopt;
    }
    return document.object().toVariantMap();
}

} // namespace

BspJson::BspJson(QueryAPIErrorList *errors)
    : m_errors(errors)
{
}

BspJson::~BspJson() = default;

bool BspJson::read(const QString &filePath)
{
    // Kept even if the read fails, since write and the section errors name this path.
    m_filePath = filePath;
    // Read through the board folder's handle: a link in its place, or a pipe,
    // is refused without being followed or opened.
    const QFileInfo file(filePath);
    const QByteArray name = QFile::encodeName(file.fileName());
    TreeResult read;
    // Leaves the result of the open in read, so that a folder that cannot be opened for another
    // reason than being absent is reported further down.
    const OutsideTree folder = OutsideTree::open(file.absolutePath(), &read);
    // No file there (nor a folder to hold one) is an empty description.
    const bool noFolder = !folder.isOpen() && (read.error == ENOENT || read.error == ENOTDIR);
    if (noFolder || (folder.isOpen() && folder.type(name) == TreeEntryType::Missing)) {
        // Seen, with no bytes, means that there was no file. Should one appear before write, it is
        // merged against an empty base.
        m_seenBytes.reset();
        m_seen = true;
        return true;
    }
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
    // Set after the last check, so a failed read leaves the map and the remembered bytes of an
    // earlier one in place.
    m_data = document.object().toVariantMap();
    // The bytes are kept as they were read, because write compares them with the file byte for
    // byte and parses them again as the merge base.
    m_seenBytes = bytes;
    m_seen = true;
    return true;
}

// The members change at the very end, so after a failure the edits are still in memory and write
// can be called again.
bool BspJson::write()
{
    // A board comes from outside: its props.json is written through the tree
    // of the board's application, never through a link.
    const QFileInfo file(m_filePath);
    // Without a path there is no folder to open, so a default update takes its place and no file
    // is touched.
    const BoardFileUpdate update = m_filePath.isEmpty()
                                       ? BoardFileUpdate()
                                       : BoardFileUpdate::begin(file.absolutePath(), file.fileName(), readcaps::propsJson);
    if (!update.opened()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       bspJsonText("File %1 could not be opened for writing.").arg(m_filePath)));
        return false;
    }
    if (!update.ok()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR, update.failure()));
        return false;
    }
    // As JSON holds it, so that a list set here compares with one read.
    QVariantMap next = QJsonObject::fromVariantMap(m_data).toVariantMap();
    // Saved by another program since it was read: built on, never
    // overwritten. One removed meanwhile holds nothing to keep.
    if (m_seen && update.current() && update.current() != m_seenBytes) {
        // Holds the reason why the file cannot be built on, and stays empty when the merge went
        // through.
        QString problem;
        const std::optional<QVariantMap> disk = bspJsonObject(*update.current(), problem);
        if (!disk)
            problem = bspJsonText("it no longer reads as a description (%1)").arg(problem);
        // Starts as the file's present content, and the edits made here are laid over it.
        QVariantMap merged = disk.value_or(QVariantMap());
        // What was read here parsed then.
        QString unused;
        // Parsed from the remembered bytes, so an edit made here shows up as a difference between
        // base and next.
        const QVariantMap base =
            m_seenBytes ? bspJsonObject(*m_seenBytes, unused).value_or(QVariantMap()) : QVariantMap();
        QString conflict;
        // An unreadable file skips the merge and keeps its own reason. If min_tools was set here
        // and deps_dir there, both are kept; if both sides set min_tools differently, the conflict
        // is "opt.props.min_tools" and nothing is written.
        if (disk && !mergeMemberEdits(base, next, merged, QString(), conflict))
            problem = bspJsonText("that edit changes %1 too").arg(conflict);
        if (!problem.isEmpty()) {
            m_errors->append(QueryAPIError(LoggingLevels::ERROR, boardFileEditedOutsideText(m_filePath, problem)));
            return false;
        }
        next = merged;
    }
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(next)).toJson(QJsonDocument::Indented);
    // Uses the same cap that read passes on, and is checked before the file is replaced.
    if (const QString refusal = update.capRefusal(bytes, readcaps::propsJson); !refusal.isEmpty()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR, refusal));
        return false;
    }
    if (const TreeResult written = update.replace(bytes); !written.ok()) {
        m_errors->append(QueryAPIError(LoggingLevels::ERROR,
                                       bspJsonText("Writing JSON to %1 failed: %2.").arg(m_filePath, written.cause)));
        return false;
    }
    // Takes in the other program's edits too, with list and number types as JSON gives them.
    m_data = next;
    // The next write compares with these bytes, so this save is not taken for an edit from
    // outside.
    m_seenBytes = bytes;
    m_seen = true;
    return true;
}

// A missing opt or props is an empty section and succeeds; one that is no object is reported and
// fails. section is cleared first, so nothing old remains in it on any path.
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
    // A named copy, since the iterator below points into it and needs it alive.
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
    // Maps come out of a variant as copies, so the changed one has to be put back. The other
    // members of opt are kept; an opt that is no object would be replaced, but the setters call
    // this after props has accepted it.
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
    // Absent is no error, and out keeps what the caller put there, so a caller can pass in its
    // default.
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
    // As in capabilities, an absent member leaves out untouched; a single string counts as one
    // directory.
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
    // Must be an object; unlike the lists, it has no short form as a string.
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
    // Here the default is filled in, whatever out held before. A member that is present but empty
    // is passed on as it is.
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

// Sets both values or neither. False has two meanings: a malformed section, which is reported, and
// a template that is absent, no object or lacks one of the two keys, which is silent.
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

// The result is dropped: with no rejected template recorded, id and version stay as the caller set
// them, so they should come in empty.
void BspJson::rejectedTemplate(QString &id, QString &version)
{
    templateMembers(QStringLiteral("rejected-id"), QStringLiteral("rejected-version"), id, version);
}

// Changes a copy of the section and stores it back in memory; the file stays as it is until write.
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
    // Built afresh, so the stored dependencies are replaced as a whole, and an empty list leaves
    // an empty object. Null requests are skipped, and of two requests with the same asset name the
    // later commit stays.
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
    // Starts from the members already there, so storing a rejected pair keeps id and version, and
    // the other way round. A template that is no object is replaced.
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

// Unlike the other setters this one saves at once, along with any other edits still waiting in
// memory. If the write fails, the rejected pair stays in the map.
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
