/*
 * Builds a throwaway template tree on disk and a board support model that already knows its
 * migration data and template locations. The constructor writes the files and then calls
 * supplyTemplates(), which a test has to call again once the model has been reset. The model
 * reports into the fixture's own error list, where tests read and clear it. Template files may be
 * rewritten in place before the model evaluates them.
 */
#pragma once

#include "bsp/bspdatamodel.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/toolsfolder.h"

#include <QTemporaryDir>

namespace lvxtest {

// A template "kit" in two versions under `<root>/templates`, and the
// migration data of three devices: MCU-4 (core CM4), MCU-0 (core CM0, no
// init files) and MCU-9 (unknown core).
class TemplateFixture
{
public:
    TemplateFixture()
        : model(&errors)
    {
        // As text "2.9" sorts after "2.10", while as numbers it comes first, so the pair shows
        // which order the model uses.
        for (const char *version : {"2.10", "2.9"})
            writeTemplate(templatesDir(version));
        supplyTemplates();
    }

    // What the shell hands the model before template work (reset drops it).
    void supplyTemplates()
    {
        norda::config_toolkit::MigrationMap migration;
        // The first braces hold the device parameters; CORE selects the branch in props.json. CM9
        // below has no branch there.
        migration.insert("MCU-4", norda::config_toolkit::MigrationEntry{{{"CORE", "CM4"}}, "kit", "", {"g"}, "kit", "kg"});
        migration.insert("MCU-0", norda::config_toolkit::MigrationEntry{{{"CORE", "CM0"}}, "kit", "", {}, "kit", ""});
        migration.insert("MCU-9", norda::config_toolkit::MigrationEntry{{{"CORE", "CM9"}}, "kit", "", {}, "other", ""});
        model.setMigrationData(migration, {{"g", {"MCU-4", "MCU-0"}}});
        model.addTemplateLocation("kit", "2.10", templatesDir("2.10"));
        model.addTemplateLocation("kit", "2.9", templatesDir("2.9"));
    }

    QString templatesDir(const QString &version) const { return root.filePath("templates/kit/" + version); }

    static void writeTemplate(const QString &dir)
    {
        // CM4 names a set of each kind, while CM0 has only a file list; without init files MCU-0
        // cannot start a board.
        writeTextFile(dir + "/props.json", R"({"TemplateData": {"udd_key": "CORE",
            "CM4": {"files": "files.txt", "files_init": "init.txt", "deps": "d", "components": "c", "defines": "q"},
            "CM0": {"files": "files.txt"}},
            "dependency_sets": {"d": "deps/lib.lvxx"},
            "component_sets": {"c": [{"display": "Radio", "options": [
                {"name": "BLE", "display": "BLE", "files": "ble.txt"},
                {"name": "WIFI", "display": "WiFi", "files": "wifi.txt"}]}]},
            "define_sets": {"q": [{"display": "Clock", "options": [{"define": "CLK", "value": "8", "files": "clk.txt"}]}]}})");
        writeTextFile(dir + "/files.txt", "main.c:main.c\n");
        writeTextFile(dir + "/init.txt", "main.c:main.c\nbsp.mk:bsp.mk\n");
        // Both radio lists write radio.c, so choosing both options makes them compete for one
        // file.
        writeTextFile(dir + "/ble.txt", "ble.c:radio.c\n");
        writeTextFile(dir + "/wifi.txt", "wifi.c:radio.c\n");
        writeTextFile(dir + "/clk.txt", "clk.h:clk.h\n");
        // The marker is replaced by the device name when a board is created.
        writeTextFile(dir + "/main.c", "/* for $$TARGET_MPN$$ */\n");
        writeTextFile(dir + "/bsp.mk", "DEVICE:=$$TARGET_MPN$$\n");
        for (const char *name : {"ble.c", "wifi.c", "clk.h"})
            writeTextFile(dir + "/" + name, name);
        writeTextFile(dir + "/deps/lib.lvxx", "https://example.com/repos/lib.git#v1#$$ASSET_REPO$$/lib/v1\n");
    }

    // Order matters: the error list must exist before the model takes its address, and must
    // outlive it.
    QTemporaryDir root;
    varentek::lvx::lvxqueryapi::QueryAPIErrorList errors;
    norda::config_toolkit::BSPDataModel model;
};

} // namespace lvxtest
