#pragma once

#include "queryapi/assets/localcontentstorage.h"
#include "queryapi/queryapierror.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

// Removes repositories from a local content storage folder on the storage's
// own thread. A folder is first renamed to a fresh "XXXXXX.tmp" name beside
// it and then removed, so that it is always either whole under its own name
// or out of the way; deleteAllRepos sweeps such leftovers.
class LocalContentWorker : public QObject
{
    Q_OBJECT

public:
    explicit LocalContentWorker(const QDir &dir);
    ~LocalContentWorker() override;

    // Removes `path` (a link or file as itself, never followed); true when
    // it is gone, also when it never existed.
    bool removeEntry(const QFileInfo &path);
    // Removes every folder named "*.tmp" (any case) down to `depth` levels
    // below `folder`; true when each removal succeeded.
    bool removeTmpEntries(const QDir &folder, int depth);

signals:
    void complete(const varentek::lvx::lvxqueryapi::QueryAPIErrorList &_t1, const QList<QUrl> &_t2,
                  const QList<QUrl> &_t3);

public slots:
    void deleteRepos(const LocalContentStorage::url_list_t &assets, const LvxCancelToken::ptr_t &cancelToken);
    void deleteAllRepos(const LvxCancelToken::ptr_t &cancelToken);

private:
    bool stopWhenCanceled(const LvxCancelToken::ptr_t &cancelToken);
    QDir gitDir() const;

    QDir m_dir;
    QueryAPIErrorList m_errors;
};

} // namespace varentek::lvx::lvxqueryapi
