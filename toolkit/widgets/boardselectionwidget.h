#pragma once

#include "queryapi/manifestdb/sdkdefinitions.h"
#include "queryapi/version.h"

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QRegularExpression;

namespace Ui {
class BoardForm;
}

namespace varentek::lvx::lvxqueryapi {
class BspGroup;
class BspItem;
class IToolDb;
class ManifestDb;
class ManifestItem;
} // namespace varentek::lvx::lvxqueryapi

namespace varentek::lvx::shared_toolkit {

class LvxImportBspApp;
class spanColumnsStyledDelegate;
class TemporaryStorageBSPs;

// Whether tag `a` names a newer version than tag `b`: a release tag beats a
// latest tag, which beats an unversioned one; tags of one kind compare as
// TagVersion does.
bool isNewerTag(const lvxqueryapi::TagVersion &a, const lvxqueryapi::TagVersion &b);

// How the board selection is set up; configure() takes it whole.
struct BoardSelectionConfig
{
    // Default parent folder for a board version; an empty pointer stands for
    // an imported BSP.
    std::function<QString(std::shared_ptr<const lvxqueryapi::ManifestItem>)> parentDirectoryFor;
    // Default name of a new BSP from (board name, parent folder, flow code).
    std::function<QString(const QString &, const QString &, int)> bspNameFor;
    QString parentDirectory;
    std::shared_ptr<lvxqueryapi::ManifestDb> manifestDb;
    lvxqueryapi::Version toolsVersion{QStringView(u"3.0.0")};
    int flowVersion = 2;
    bool acceptBspGen1To3 = false;
    bool acceptBspGen4Plus = true;
    bool showVersions = true;
    bool showDestination = true;
    bool parentDirectoryEditable = true;
    bool bspNameEditable = true;
    bool autoParentDirectory = false;
    bool autoBspName = false;
    bool spanChipColumns = false;
    bool showSdkSelection = false;
    bool eapMode = false;
    std::optional<lvxqueryapi::SdkIdentity> currentSdk;
    int sdkSelectionMode = 0;
};

// How long Create from MPN waits for the wizard to start, how often the
// waiting dialog looks whether it ended, and how long a cancelled wizard may
// take to end before it is killed.
struct CreatorToolTimings
{
    int startTimeoutMs = 30000;
    int pollIntervalMs = 1000;
    int cancelGraceMs = 3000;
};

// The dialog that blocks the host while the BSP creation tool runs; closing
// it cancels the run.
QDialog *makeCreatorWaitingDialog(QWidget *parent);

// What a row of the board tree denotes: a board of the manifest, or an
// imported BSP folder; both empty for headers and unidentified rows.
struct BoardSelectionInfo
{
    std::shared_ptr<lvxqueryapi::BspGroup> group;
    std::optional<QDir> importedDir;
};

// The panel in which a tool picks the board of a new or existing
// application: boards by category with their chips and a version per row, a
// description of the current row, an optional SDK choice and the
// destination of a new BSP. Tells the host whether OK may be pressed and
// which board is selected.
class BoardSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    enum ItemType { GroupItem = 0, BoardItem = 1, ImportedBspItem = 2 };

    static constexpr int ItemIdRole = Qt::UserRole;
    static constexpr int ItemTypeRole = Qt::UserRole + 1;

    explicit BoardSelectionWidget(QWidget *parent = nullptr,
                                  std::shared_ptr<lvxqueryapi::IToolDb> toolDb = {},
                                  bool showVersions = true, bool showDestination = true,
                                  const QString &parentDirectory = QString(),
                                  TemporaryStorageBSPs *bspStorage = nullptr);
    BoardSelectionWidget(QWidget *parent, bool showVersions, bool showDestination = true,
                         const QString &parentDirectory = QString(),
                         TemporaryStorageBSPs *bspStorage = nullptr);
    ~BoardSelectionWidget() override;

    // Applies the configuration and fills the tree anew.
    void configure(const BoardSelectionConfig &config);
    void setManifestDb(std::shared_ptr<lvxqueryapi::ManifestDb> db, bool showVersions,
                       bool showDestination, const lvxqueryapi::Version &toolsVersion,
                       int flowVersion, bool acceptBspGen1To3, bool acceptBspGen4Plus,
                       const QString &parentDirectory);
    // A storage offers Create from MPN; none leaves the button as it is.
    void setBspStorage(TemporaryStorageBSPs *storage);
    void setCreatorToolTimings(const CreatorToolTimings &timings);
    void setNameEntryMode(int mode);
    void setParentDirectoryText(const QString &text);
    QByteArray saveSplitterState() const;
    bool restoreSplitterState(const QByteArray &state);

    BoardSelectionInfo boardInfo(const QTreeWidgetItem *item) const;
    BoardSelectionInfo selectedBoard() const;
    static QString boardDisplayName(const BoardSelectionInfo &info);
    QString selectedVersionCommit() const;
    // The flow code of the selected version; 0 when no version stands behind
    // the current row.
    int selectedFlowVersionCode() const;
    void selectedBoardForCreation(QString &boardName, QString &bspName, int &flag) const;
    void selection(BoardSelectionInfo &info, QString &versionCommit, QString &parentDirectory,
                   QString &bspName) const;
    static QString stripTargetPrefix(const QString &name);

    // The serial in a probe's bulk id: the text after the first "-" once the
    // protocol token is gone (the whole text without a "-").
    static QString deviceSerial(const QString &bulkId);
    // "<name> (<at most six bytes of the serial>)".
    static QString deviceDisplayName(const QString &bulkId, const QString &name);

signals:
    void treeItemChanged(QString name);
    void okButtonStateChanged(bool newState, QString tipText);
    void sdkSelectionChanged(std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkItem> sdkItem);
    void manifestDoneLoading();

public slots:
    void addConnectedDevice(QString deviceBulkId, QString deviceName);
    void removeDisconnectedDevice(QString deviceBulkId);

private slots:
    void importPressed();
    void browsePressed();
    void createPressed();
    void treeWidgetItemChanged(const QTreeWidgetItem *pCurrent, const QTreeWidgetItem *pPrevious);
    void filterTextChanged(QString filterText);
    void directoryEdited(QString text);
    void directorySelected(QDir importDir);
    void bspNameEdited(QString text);
    void itemExpanded();
    void versionComboBoxIndexChanged(int currentIndex);
    void onHeaderClick(int logicalIndex);
    void sortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    void switchToBoardsTree();
    void switchToFilter();

private:
    void construct();
    void updateVersionColumn();
    void updateDestinationGroup();
    void installSpanDelegate();
    void updateSdkRow();
    void populateTree();
    void clearTree();
    void expandCategories();
    QTreeWidgetItem *groupItem(const QString &categoryName);
    QComboBox *createVersionComboBox(const QList<std::shared_ptr<lvxqueryapi::BspItem>> &versions);
    bool rowMatches(const QTreeWidgetItem *row, const QRegularExpression &filter) const;
    void updateDestinationFields(const BoardSelectionInfo &info, const QString &boardName);
    QList<QTreeWidgetItem *> rowsNamed(const QString &text) const;
    QList<QTreeWidgetItem *> findRowsForDevice(const QString &deviceName) const;
    static QTreeWidgetItem *findItemByText(QTreeWidgetItem *row, int column, const QString &text);
    void showError(const QString &text);
    QTreeWidgetItem *addDeviceRow(QTreeWidgetItem *header, const QString &deviceBulkId,
                                  const QString &boardId);

    Ui::BoardForm *form;
    BoardSelectionConfig config;
    QMap<QString, QTreeWidgetItem *> groupItems;
    int nameEntryMode = 0;
    std::shared_ptr<LvxImportBspApp> importer;
    int sortColumn = 0;
    Qt::SortOrder sortOrder = Qt::DescendingOrder;
    bool populated = false;
    std::shared_ptr<lvxqueryapi::IToolDb> toolDb;
    QString noneText;
    QString detectedGroupName;
    QMap<QString, QStringList> deviceRows;
    TemporaryStorageBSPs *bspStorage = nullptr;
    CreatorToolTimings creatorTimings;
    // Made once: every configure would otherwise stack another delegate and
    // another pair of repaint connections.
    spanColumnsStyledDelegate *spanDelegate = nullptr;
};

} // namespace varentek::lvx::shared_toolkit

Q_DECLARE_METATYPE(varentek::lvx::shared_toolkit::BoardSelectionWidget::ItemType)
