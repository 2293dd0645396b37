// The cost law of the configuration window's undo history: the count limit
// and twice as many edits of a configuration of about 1 MB hold no more, and
// what they hold stays within the byte budget.
//
// What is held: the bytes the allocator has handed out after the edits over
// those before them (the history and the configuration's last value), with
// the deferred deletions done as the event loop would between two edits.
// Best of a few rounds; no time is judged.
#include "design/undobudget.h"
#include "gui/windows/configmainwindow.h"
#include "gui/windows/undostack.h"
#include "support/gui/testconfigfile.h"
#include "support/timing/costmeasure.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <string>

using namespace norda::config_toolkit;
using lvxtest::TestConfigFileManager;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
constexpr int maxRounds = 3;
constexpr int valueLength = 1'000'000;
constexpr int fewerEdits = ZvUndoStack::undoLimit;
constexpr int moreEdits = 2 * fewerEdits;
// Beside the snapshots: commands, texts and the configuration's own value
// (UTF-16, twice its length).
constexpr qint64 allowedBeyondBudget = 8 * mebibyte;
// Twice the edits may raise what is held by at most two states' worth.
constexpr qint64 allowedRaise = 2 * qint64(valueLength);

// The window as a configurator makes it; its destructor is protected.
class EditedWindow : public ZvMainWindowExt
{
public:
    EditedWindow()
        : ZvMainWindowExt(nullptr)
    {}
    ~EditedWindow() override = default;
};

const ZvLastSavedWithInfo configurator{"lvx-tools-4.1", "Pin Configurator", ZvVersion{4, 1, 0, -1}};

// What the window's history holds after `edits` edits of one large value.
qint64 heldAfterEdits(int edits)
{
    TestConfigFileManager manager(configurator);
    manager.newFile();
    EditedWindow window;
    window.setConfigFileManager(&manager);
    ZvUndoStack *stack = ZvUndoStack::instance();
    EXPECT_NE(stack, nullptr);
    if (!stack)
        return 0;
    stack->resetHistory();
    QString value(valueLength, u'x');
    const qint64 before = lvxtest::allocatedBytes();
    for (int n = 1; n <= edits; ++n) {
        value.replace(0, 8, QString::number(n).rightJustified(8, u'0'));
        manager.testConfiguration()->setEntry(QStringLiteral("k"), value);
        // The event loop runs between two edits: the history menus' old
        // items go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const qint64 held = lvxtest::allocatedBytes() - before;
    EXPECT_EQ(stack->index(), stack->count());
    return held;
}

TEST(ConfigurationUndoCost, TwiceTheEditsOfAOneMegabyteConfigurationHoldNoMoreThanTheBudget)
{
    std::string rounds;
    for (int round = 0; round < maxRounds; ++round) {
        const qint64 fewer = heldAfterEdits(fewerEdits);
        const qint64 more = heldAfterEdits(moreEdits);
        if (more - fewer <= allowedRaise && more <= undoHistoryByteBudget + allowedBeyondBudget)
            return;
        rounds += " " + std::to_string(fewer / mebibyte) + " MiB -> " + std::to_string(more / mebibyte) + " MiB;";
    }
    FAIL() << fewerEdits << " -> " << moreEdits << " edits held more than " << allowedRaise / mebibyte
           << " MiB more, or more than the budget of " << undoHistoryByteBudget / mebibyte << " MiB and "
           << allowedBeyondBudget / mebibyte << " MiB, in every round:" << rounds;
}

} // namespace
