#pragma once

#include "queryapi/manifestdb/manifestdb.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QToolBar;
class QTreeWidgetItem;

namespace Ui {
class LibraryForm;
}

namespace varentek::lvx::lvxqueryapi {
class AssetRequest;
class IToolDb;
class LibItem;
}

Q_DECLARE_METATYPE(std::shared_ptr<const varentek::lvx::lvxqueryapi::LibItem>)

namespace varentek::lvx::shared_toolkit {

// Chooses the libraries of an application from the manifest database: one
// row per library group under its category, with a check box, an optional
// "Shared" box (where the library is stored) and a version. Unavailable
// libraries show grey and cannot be checked. The selection is read back as
// asset requests.
class LibraryWidget : public QWidget
{
    Q_OBJECT

public:
    LibraryWidget(QWidget *parent, std::shared_ptr<lvxqueryapi::IToolDb> toolDb);
    ~LibraryWidget() override;

    // Rebuilds the tree; `itemFilter` (may be empty) chooses the versions.
    void populate(std::shared_ptr<lvxqueryapi::ManifestDb> manifestDb, bool showShared,
                  lvxqueryapi::ItemPredicate itemFilter);
    // Checks and locks the rows of the application's existing libraries;
    // returns the requests that have a row.
    QList<std::shared_ptr<lvxqueryapi::AssetRequest>>
    setSelectedLibraries(const QList<std::shared_ptr<lvxqueryapi::AssetRequest>> &requests);
    // One request per checked row, in tree order.
    QList<std::shared_ptr<lvxqueryapi::AssetRequest>> getSelectedLibraries() const;

    void setAutoAdjustHeight(bool autoAdjust);
    void setHideExcludedLibs(bool hide);
    void setTreeEnabled(bool enabled);

signals:
    void libraryChanged();

public slots:
    void collapseAll();
    void expandAll();

private slots:
    void hideExcludedLibsStateChanged();
    void treeWidgetItemChanged(const QTreeWidgetItem *pCurrent, const QTreeWidgetItem *pPrevious);
    void filterTextChanged(QString filterText);
    void emitLibraryChanged();
    void resizeColumns();
    void adjustTreeWidgetHeight();

private:
    QTreeWidgetItem *createGroupItem(const QString &category);
    void setItemUnavailable(QTreeWidgetItem *row);
    void hideNonMatchingItems();

    Ui::LibraryForm *ui;
    QToolBar *toolBar = nullptr;
    QAction *showHideAction = nullptr;
    QAction *collapseAllAction = nullptr;
    QAction *expandAllAction = nullptr;
    QString filterText;
    bool autoAdjustHeight = false;
    std::shared_ptr<lvxqueryapi::ManifestDb> manifestDb;
    bool showShared = false;
    QMap<QString, QTreeWidgetItem *> groupItems;
    QMap<QString, QTreeWidgetItem *> libraryRows;
    std::shared_ptr<lvxqueryapi::IToolDb> toolDb;
};

} // namespace varentek::lvx::shared_toolkit
