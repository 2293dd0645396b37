// Scenes of the property grid and the searchable text view.
#include "gui/propertygrid/properties.h"
#include "gui/propertygrid/propertygrid.h"
#include "gui/propertygrid/propertymodel.h"
#include "gui/propertygrid/searchabletextview.h"
#include "gui/propertygrid/typedproperties.h"
#include "tools/widgetshots/scene.h"

#include <QTreeView>

namespace lvx::widgetshots {

namespace {

using namespace norda::config_toolkit;

// The grid owns the container and the properties it shows.
std::unique_ptr<QWidget> filledGrid()
{
    auto grid = std::make_unique<ZvPropertyGrid>();
    auto* top = new ZvProperties("top", "Top", grid.get());

    auto* general = new ZvPropertyGroup("general", "General", grid.get());
    auto* name = new ZvPropertyString("name", "Name", "UART0", grid.get());
    name->setDescription("The name used in generated code.");
    auto* enabled = new ZvPropertyBool("enabled", "Enabled", true, grid.get());
    auto* instance = new ZvPropertyUInt("instance", "Instance", 0, grid.get());
    instance->setEditable(false);
    // The value is empty and the display text says n/a, so the shot shows which of the two the
    // grid puts in the cell.
    auto* clock = new ZvPropertyString("clock", "Clock source", "", grid.get());
    clock->setEditable(false);
    clock->setDisplayText("n/a");
    // Every property is added twice, to its group and to the container that setProperties
    // receives. A property added here must go through both calls.
    for (ZvProperty* p : QList<ZvProperty*>{name, enabled, instance, clock}) {
        general->addProperty(p);
        top->addProperty(p);
    }

    auto* registers = new ZvPropertyGroup("registers", "Registers", grid.get());
    auto* address = new ZvPropertyUInt("address", "Base address", 0x1000, grid.get());
    address->setHexadecimal();
    // The value 0x1000 lies below this limit, so the spin box opens with it unchanged.
    address->maximum = 0xFFFF;
    auto* timeout = new ZvPropertyDouble("timeout", "Timeout (ms)", 1.5, 1000.0, grid.get());
    auto* mode = new ZvPropertyString("mode", "Mode", "Fast", grid.get());
    // The current value, Fast, is one of the two items offered.
    mode->setEnumItems({ZvEnumItem("Slow"), ZvEnumItem("Fast")});
    for (ZvProperty* p : QList<ZvProperty*>{address, timeout, mode}) {
        registers->addProperty(p);
        top->addProperty(p);
    }
    // The groups' order is relied on by openHexEditor, which expects Registers to be the second.
    top->addGroup(general);
    top->addGroup(registers);

    // Handed over last, when the groups and properties are complete.
    grid->setProperties(top);
    return grid;
}

// Opens the hexadecimal spin box of the base address.
void openHexEditor(QWidget* widget)
{
    // The cast is unchecked and holds because this function is registered together with
    // filledGrid.
    auto* grid = static_cast<ZvPropertyGrid*>(widget);
    ZvPropertyModel* model = grid->model();
    // Row 1 at the top level is Registers, and row 0 in column 1 under it is the value of Base
    // address. Adding a group or property ahead of them means changing these numbers.
    grid->view()->setCurrentIndex(model->index(0, 1, model->index(1, 0)));
}

// The word error occurs in two lines, once in small letters and once with a capital, so a search
// shows how case is treated. The word timeout does not occur at all, which the scene without a
// match depends on. One line starts with a tab, to show its indentation.
const QString kLogText = QStringLiteral(
    "Generating configuration...\n"
    "warning: pin P0.3 has no label\n"
    "error: clock CLK_HF1 exceeds 100 MHz\n"
    "\tsee the clock tree for details\n"
    "Error count: 1\n"
    "Done.");

std::unique_ptr<QWidget> textView(const QString& search)
{
    auto view = std::make_unique<ZvSearchableTextView>();
    view->setText(kLogText);
    view->setSearchText(search);
    return view;
}

} // namespace

void registerPropertyGridScenes(SceneRegistry& registry)
{
    // A grid that never receives any properties, for what it shows while empty.
    registry.add({QStringLiteral("propertygrid-hint"), QSize(360, 200),
                  [] { return std::unique_ptr<QWidget>(std::make_unique<ZvPropertyGrid>()); }});
    registry.add({QStringLiteral("propertygrid"), QSize(360, 260), filledGrid, openHexEditor});
    registry.add({QStringLiteral("searchabletextview"), QSize(420, 180), [] { return textView("error"); }});
    registry.add({QStringLiteral("searchabletextview-nomatch"), QSize(420, 180),
                  [] { return textView("timeout"); }});
}

} // namespace lvx::widgetshots
