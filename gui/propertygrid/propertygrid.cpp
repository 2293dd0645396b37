/*
 * Stacks two pages, a hint and a tree view over a ZvPropertyModel, and shows one of them.
 * setProperties fills the model and then picks the page by whether it got a container. An edit
 * goes from the value column's delegate into the model, whose dataChanged is passed on as
 * propertyValueChanged without its arguments.
 */
#include "gui/propertygrid/propertygrid.h"

#include "gui/propertygrid/propertydelegates.h"
#include "gui/propertygrid/propertymodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QTreeView>
#include <QVBoxLayout>

namespace norda::config_toolkit {

namespace {
// The page numbers must match the order of the addWidget calls in the constructor.
constexpr int kHintPage = 0;
constexpr int kTreePage = 1;
} // namespace

ZvPropertyGrid::ZvPropertyGrid(QWidget* parent)
    : QWidget(parent)
    , m_model(nullptr)
    , m_view(new QTreeView(this))
    , m_pages(nullptr)
{
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSortingEnabled(false);
    m_view->setItemDelegateForColumn(0, new ZvBaseDelegate(this));
    m_view->setItemDelegateForColumn(1, new ZvPropertyDelegate(this));
    // The value editor opens as soon as a value cell becomes current.
    m_view->setEditTriggers(QAbstractItemView::CurrentChanged);
    m_model = new ZvPropertyModel(this);
    m_view->setModel(m_model);
    m_view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_view->header()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto* treeLayout = new QVBoxLayout;
    treeLayout->setSpacing(0);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(m_view);

    auto* hint = new QLabel(tr("Select a widget or electrode from the tree."));
    hint->setAlignment(Qt::AlignCenter);
    hint->setFrameStyle(QFrame::StyledPanel);

    auto* treePage = new QWidget(this);
    treePage->setLayout(treeLayout);

    m_pages = new QStackedLayout(this);
    m_pages->addWidget(hint);
    m_pages->addWidget(treePage);
    m_pages->setCurrentIndex(kHintPage);

    connect(m_model, &QAbstractItemModel::dataChanged, this, &ZvPropertyGrid::propertyValueChanged);
}

ZvPropertyGrid::~ZvPropertyGrid()
{
    // An editor still open commits while the children go; by then this is
    // no grid any more.
    disconnect(m_model, nullptr, this, nullptr);
}

void ZvPropertyGrid::setProperties(ZvProperties* container)
{
    // The model is reset for null as well, so no rows of the former container stay behind the
    // hint.
    m_model->setProperties(container);
    if (!container) {
        m_pages->setCurrentIndex(kHintPage);
        return;
    }
    m_pages->setCurrentIndex(kTreePage);
    // A model reset leaves the tree collapsed, so the groups are opened again after each change of
    // container.
    m_view->expandAll();
}

bool ZvPropertyGrid::showsHint() const
{
    return m_pages->currentIndex() == kHintPage;
}

void ZvPropertyGrid::collapseAll()
{
    m_view->collapseAll();
}

void ZvPropertyGrid::expandAll()
{
    m_view->expandAll();
}

} // namespace norda::config_toolkit
