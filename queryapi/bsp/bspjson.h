#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;
class QueryAPIErrorList;

// The one reader and writer of a board support package's props.json. The
// board-support section is "opt"."props"; everything else in the file is
// carried through a rewrite untouched. Failures are ERROR entries in the
// caller's list, which must outlive the object.
class BspJson : public QObject
{
    Q_OBJECT

public:
    explicit BspJson(QueryAPIErrorList *errors);
    ~BspJson() override;

    // Sets the path; a missing file is an empty description, not a failure.
    bool read(const QString &filePath);
    // Forgets the description read last, so that reading a missing file
    // starts from an empty one.
    void clear()
    {
        m_data.clear();
        m_seenBytes.reset();
        m_seen = false;
    }
    // Writes the whole description to the path of the last read, whole or not
    // at all, through the tree of the board's application (openBoardWriteTree):
    // a link, folder or special file at the path is refused and left. The
    // folder stays locked while the file is read again: members changed
    // there by another program since it was read here are kept and the
    // changes made here applied to them, or the write is refused naming a
    // member both changed. More than the reader takes (readcaps::propsJson)
    // is refused, the old file kept.
    bool write();

    bool props(QVariantMap &section);
    void setProps(const QVariantMap &section);

    // Each leaves its output untouched when the member is absent (depsDir
    // then gives "deps") or malformed.
    bool capabilities(QStringList &out);
    bool ignoreDirs(QStringList &out);
    bool chips(QVariantMap &out);
    bool depsDir(QString &out);
    bool templateIdentity(QString &id, QString &version);
    void rejectedTemplate(QString &id, QString &version);

    bool setCapabilities(const QStringList &capabilities);
    bool setChips(const QVariantMap &chips);
    bool setMinTools(const QString &version);
    // One member per asset name with its commit; a later request wins.
    bool setDependencies(const QList<std::shared_ptr<AssetRequest>> &requests);
    bool setTemplate(const QString &id, const QString &version);
    // Also writes the file at once.
    bool setRejectedTemplate(const QString &id, const QString &version);

    const QString &filePath() const { return m_filePath; }

private:
    void sectionFormatError(const QString &member);
    bool setSectionMember(const QString &member, const QVariant &value);
    bool templateMembers(const QString &idKey, const QString &versionKey, QString &id, QString &version);
    bool storeTemplateMembers(const QString &idKey, const QString &versionKey, const QString &id,
                              const QString &version);

    QueryAPIErrorList *m_errors;
    QString m_filePath;
    QVariantMap m_data;
    // The file's bytes when last read or written here, nothing when there
    // was no file; m_seen is false before any read.
    std::optional<QByteArray> m_seenBytes;
    bool m_seen = false;
};

} // namespace varentek::lvx::lvxqueryapi
