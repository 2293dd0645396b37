// Writes the seed corpus of the undo_storage target: the storage files of a
// configuration window's undo history, saved by the undo stack itself, at
// several sizes and indexes, for a configuration with and without a file.
// Usage: QT_QPA_PLATFORM=offscreen fuzz_undo_storage_seeds <folder>

#include "codegen/configfilemanager.h"
#include "foundation/records/genericlocation.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/undostack.h"
#include "gui/windows/undostorage.h"
#include "support/gui/testconfigfile.h"
#include "toolkit/widgets/richtextresources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace norda::config_toolkit;

namespace {

class SeedWindow : public ZvMainWindowExt
{
public:
    SeedWindow()
        : ZvMainWindowExt(nullptr)
    {}
    ~SeedWindow() override = default;
    ZvUndoStack *stack() const { return m_undoStack; }
};

// Names the configuration file the history is stored for.
class SeedManager : public lvxtest::TestConfigFileManager
{
public:
    using lvxtest::TestConfigFileManager::TestConfigFileManager;
    // Returns the field as it stands, so main can give each case its path after newFile() has run.
    QString configFilePath() const override { return configFile; }

    QString configFile;
};

// One history to save: steps edits are made, then the stack is moved to index, which lies between
// 0 and steps. With steps 3 and index 1, three edits are stored while the stack stands after the
// first.
struct SeedCase
{
    const char *name;
    int steps;
    int index;
    bool warnings;
    const char *configFile; // null: a configuration without a file
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QApplication and any path lookup, so that settings and storage resolve inside the
    // temporary folder, which is deleted when main returns, and not in the user's own home.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication app(argc, argv);
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
    QStandardPaths::setTestModeEnabled(true);
    const QDir output(QString::fromLocal8Bit(argv[1]));

    const SeedCase cases[] = {
        {"empty", 0, 0, false, nullptr},
        {"three_at_end", 3, 3, false, nullptr},
        {"three_at_one_warnings", 3, 1, true, nullptr},
        {"five_at_base", 5, 0, true, nullptr},
        {"two_on_a_file", 2, 1, false, "/configs/board.pins"},
    };
    for (const SeedCase &c : cases) {
        // Declared before window, so even on the early return below the window is destroyed first,
        // while the manager it points to still exists.
        SeedManager manager({"lvx-tools-4.1", "Pin Configurator", ZvVersion{4, 1, 0, -1}});
        manager.newFile();
        // A null configFile becomes a null QString here, which gives the configuration an empty
        // path.
        manager.configFile = QString::fromLatin1(c.configFile);
        auto window = std::make_unique<SeedWindow>();
        window->setConfigFileManager(&manager);
        ZvUndoStack *stack = window->stack();
        stack->loadFromStorage(); // switches storage on
        if (c.warnings) {
            manager.testConfiguration()->setNotices(
                {ZvNotice(warningNoticeType(), std::make_shared<ZvGenericLocation>(QStringLiteral("k"), QStringList()),
                          QStringLiteral("w"), {})});
        }
        // Each pass gives "k" a new value: 1, 2, 3 for three steps. With steps 0 nothing is edited
        // and the untouched stack is saved.
        for (int i = 1; i <= c.steps; ++i)
            manager.testConfiguration()->setEntry(QStringLiteral("k"), QString::number(i));
        stack->setIndex(c.index);
        const QString target = output.filePath(QString::fromLatin1(c.name) + QStringLiteral(".bin"));
        // QFile::copy refuses to overwrite, so a seed left by an earlier run has to go first.
        QFile::remove(target);
        // The copy is tried only once the save has succeeded; either failure ends the run, leaving
        // the seeds of earlier cases in place.
        if (!stack->saveToStorage() || !QFile::copy(undoStorageFilePath(), target)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
        window.reset();
        // Removed so that loadFromStorage() in the next case does not pick up this history.
        QFile::remove(undoStorageFilePath());
    }
    return 0;
}
