#pragma once

#include "foundation/records/customtoolview.h"
#include "foundation/records/paramview.h"
#include "gui/paramview/editbutton.h"

#include <QFont>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidgetItem;

namespace norda::config_toolkit {
class ZvFilterBox;
class ZvNoticeSet;
class ZvConditionalWidgetBase;
template<typename T>
class ZvConditionalWidget;
} // namespace norda::config_toolkit

namespace norda::config_toolkit::paramview {

class ZvTreeWidget;

// The parameters of one configurable item as a "Name | Value" tree with an
// editor per type. The view changes nothing itself: everything that must
// reach the design leaves through the handlers its owner installs, and the
// owner rebuilds the view with showParameters.
class ZvParamViewWidget : public QWidget
{
    Q_OBJECT

public:
    using CommitUserEditHandler = std::function<void(const LvxParamView& param, const QString& paramValue)>;
    using GotoLocationHandler =
        std::function<void(const QString& deviceId, const QString& locationId, const QString& paramId)>;
    using GotoSignalHandler = std::function<void(const QString& deviceId, const QString& signalId)>;
    using GotoResourceHandler = std::function<void(const QString& identifierName)>;
    using LaunchCustomToolHandler = std::function<void(const LvxCustomToolView& info)>;
    using ResetToDefaultsHandler =
        std::function<void(const QString& infoDeviceId, const QString& infoId, const QString& infoDisplayName)>;
    using SelectionChangedHandler = std::function<void(const LvxParamView& param)>;
    using ParamVisibilityChangedHandler = std::function<void(bool showNonEditable)>;
    using ValueTextFunction = std::function<QString(const QString& deviceId, const QString& infoId,
                                                    const QString& paramId, const QString& value)>;
    // Display text of a choice or go-to target at a location.
    using LocationTextFunction =
        std::function<QString(const QString& deviceId, const QString& locationId, const QString& text)>;

    // The notices of a parameter; never null, valid during the call.
    using NoticeLookup =
        std::function<const ZvNoticeSet*(const QString& deviceId, const QString& infoId, const QString& paramId)>;

    // Widgets installed into rows once every row exists.
    using RowWidgets = std::vector<std::pair<QTreeWidgetItem*, QWidget*>>;

    explicit ZvParamViewWidget(QWidget* parent = nullptr);
    ~ZvParamViewWidget() override;

    // Rebuilds the tree from the parameters. An empty id shows nothing.
    // Without a personality function, personality choices keep their texts
    // (the location id when a text is empty).
    void showParameters(const QString& deviceId, const QString& id, const QString& displayName, bool resetEnabled,
                        const std::vector<LvxParamView>& parameters, bool readOnly,
                        const LocationTextFunction& personalityDisplayNameFunction = {},
                        const LocationTextFunction& gotoTargetNameFunction = {});

    void setCommitUserEditHandler(CommitUserEditHandler handler) { m_commitUserEditHandler = std::move(handler); }
    void setGotoLocationHandler(GotoLocationHandler handler) { m_gotoLocationHandler = std::move(handler); }
    void setGotoSignalHandler(GotoSignalHandler handler) { m_gotoSignalHandler = std::move(handler); }
    void setGotoResourceHandler(GotoResourceHandler handler) { m_gotoResourceHandler = std::move(handler); }
    void setLaunchCustomToolHandler(LaunchCustomToolHandler handler)
    {
        m_launchCustomToolHandler = std::move(handler);
    }
    void setSelectionChangedHandler(SelectionChangedHandler handler)
    {
        m_selectionChangedHandler = std::move(handler);
    }
    void setValueTextFunction(ValueTextFunction function) { m_valueTextFunction = std::move(function); }
    // These two also show their action exactly while a handler is set.
    void setResetToDefaultsHandler(ResetToDefaultsHandler handler);
    void setParamVisibilityChangedHandler(ParamVisibilityChangedHandler handler);

    bool nonEditableParamsShown() const;
    QSize sizeHint() const override;

    // The display rows of a value (the multi-value editors show one each)
    // and its search and display text.
    ZvEditButton::Rows paramDisplayEntries(const LvxParamView& param) const;
    QString paramValueText(const LvxParamView& param) const;

    // The name cells' icons and tool tips from the parameters and their
    // notices: every row, or the row of one parameter.
    void updateToolTips(const NoticeLookup& noticeLookup);
    void updateToolTip(const QString& paramId, const ZvNoticeSet& notices);

    // Fixed notation without trailing zeros (12.5, 3, 0, 100).
    static QString formatParamNumber(double value);

    // A copy of the current row's parameter; a default one for a group row
    // or no row.
    LvxParamView currentParam() const;
    // The first row, hidden ones included, whose parameter id is the id.
    QTreeWidgetItem* findItem(const QString& id) const;
    const LvxParamView* findParam(const QString& id) const;
    // Makes the row current and scrolls to it on the next turn; false when
    // there is no row for the id.
    bool selectParamItem(const QString& id);

    ZvTreeWidget* tree() const { return m_tree; }
    QToolBar* toolBar() const { return m_toolBar; }
    ZvFilterBox* filterBox() const { return m_filterBox; }
    QAction* resetAction() const { return m_resetAction; }
    QAction* toggleNonEditableAction() const { return m_toggleNonEditableAction; }
    QAction* collapseAllAction() const { return m_collapseAllAction; }
    QAction* expandAllAction() const { return m_expandAllAction; }
    QAction* toolBarSeparator() const { return m_toolBarSeparator; }
    ZvConditionalWidgetBase* conditionalTree() const;
    bool readOnly() const { return m_readOnly; }
    const QString& infoId() const { return m_infoId; }
    const std::vector<LvxParamView>& params() const { return m_params; }

private slots:
    void resetToDefaultsActionHandler();
    void toggleNonEditableParamVisibility();
    void collapseAll(bool saveState = true);
    void expandAll(bool saveState = true);
    void setFilter(QString text);
    void updateSelection(QTreeWidgetItem* item);
    void handleParamEditorValueChanged();
    void updateSelectionFromWidget();
    void currentItemChanged();
    void handleItemCollapsedStateChange();
    void handleCommitUserEditHandler(config_toolkit::LvxParamView param, QString paramValue);
    void handleGotoSignal(QString deviceId, QString signalId);
    void handleGotoLocation(QString deviceId, QString locationId, QString paramId = QString());
    void handleGotoResource(QString identifierName);
    void handleLaunchCustomTool(config_toolkit::LvxCustomToolView info);
    void handleResetToDefaults(QString infoDeviceId, QString infoId, QString infoDisplayName);
    void handleSelectionChanged(config_toolkit::LvxParamView param);
    void handleParamVisibilityChanged();

private:
    // True for an outset picture whose link is hidden: it has no row.
    static bool skipParam(const LvxParamView& param);

    void clearTree();
    void prepareChoices(LvxParamView& param, const LocationTextFunction& personalityDisplayNameFunction) const;
    QTreeWidgetItem* createParamItem(RowWidgets& rowWidgets, const LvxParamView& param, const QString& label,
                                     const LocationTextFunction& personalityDisplayNameFunction,
                                     const LocationTextFunction& gotoTargetNameFunction, bool readOnly);
    QWidget* createEditor(const LvxParamView& param, const QString& valueText, bool readOnly);
    QWidget* createChoiceEditor(const LvxParamView& param, bool readOnly);
    QLabel* createDocLabel(const LvxParamView& param, const QString& valueText);
    QLabel* createOutsetLink(const LvxParamView& param);
    QPushButton* createGotoButton(const LvxParamView& param, const LocationTextFunction& personalityDisplayNameFunction,
                                  const LocationTextFunction& gotoTargetNameFunction);
    QWidget* createRowWidget(const QList<QWidget*>& widgets);
    void installRowWidgets(const RowWidgets& rowWidgets);
    void refreshGotoButtonIcons();
    void connectCollapseTracking(bool connected);

    // The collapsed groups and the current parameter, in the application's
    // settings.
    void saveViewState();
    void restoreViewState();

    void applyFilter();
    bool rowMatchesFilter(const QTreeWidgetItem* row) const;
    void buildFilterRows();

    void applyRowToolTip(const LvxParamView* param, QTreeWidgetItem* row, const ZvNoticeSet& notices);

    bool m_readOnly = false;
    QString m_infoId;
    QString m_infoDisplayName;
    QString m_infoDeviceId;
    std::vector<LvxParamView> m_params;
    std::unordered_map<QString, int> m_paramIndexById;
    CommitUserEditHandler m_commitUserEditHandler;
    GotoLocationHandler m_gotoLocationHandler;
    GotoSignalHandler m_gotoSignalHandler;
    GotoResourceHandler m_gotoResourceHandler;
    LaunchCustomToolHandler m_launchCustomToolHandler;
    ResetToDefaultsHandler m_resetToDefaultsHandler;
    SelectionChangedHandler m_selectionChangedHandler;
    ParamVisibilityChangedHandler m_paramVisibilityChangedHandler;
    ValueTextFunction m_valueTextFunction;
    QAction* m_resetAction = nullptr;
    QAction* m_toolBarSeparator = nullptr;
    QAction* m_collapseAllAction = nullptr;
    QAction* m_expandAllAction = nullptr;
    QAction* m_toggleNonEditableAction = nullptr;
    ZvFilterBox* m_filterBox = nullptr;
    QToolBar* m_toolBar = nullptr;
    ZvTreeWidget* m_tree = nullptr;
    QFont m_normalFont;
    QFont m_strikeOutFont;
    ZvConditionalWidget<ZvTreeWidget>* m_conditionalTree = nullptr;
    bool m_viewStateRestored = false;

    // The rows in tree order with everything the filter compares, made at
    // the first filtering after a rebuild: the filter runs on every
    // keystroke, and the rows' own data lies scattered over the heap.
    struct FilterRow
    {
        QTreeWidgetItem* item;
        QModelIndex index; // where the row sits, for hiding it without reading the item
        int parent;        // index of the parent row; -1 for a top-level row
        bool group;
        bool hidden;
        QString text; // the search texts and choice texts, separated
    };
    std::vector<FilterRow> m_filterRows;
};

} // namespace norda::config_toolkit::paramview
