// The import chooser: which folders each kind accepts, the refusal box and
// the reopened dialog, and its lifetime beside its parent widget.
#include "support/gui/modalresponder.h"
#include "support/queryapi/toolsfolder.h"
#include "toolkit/widgets/lvximportbspapp.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace varentek::lvx::shared_toolkit;

namespace {

// The two values the tests hand to the chooser as its type. The refusal text checked below says
// "BSP" for 0 and "application" for 1.
constexpr int bspImport = 0;
constexpr int appImport = 1;

// Each test gets a fresh temporary folder tree and its own parent widget. Members go in reverse
// order, so the parent widget and the dialog under it are destroyed before the folder tree is
// removed.
class ToolkitImportChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The paths are picked so that one detail decides each case. TARGET_KIT1 holds a .mk file
        // named after the part behind the prefix, bsp/TARGET_KIT1 holds only bsp.mk, TARGET_KIT3
        // holds neither, and folderonly contains a folder, not a file, with the name makefile.
        for (const char *file : {"TARGET_KIT1/KIT1.mk", "bsp/TARGET_KIT1/bsp.mk", "lower/target_KIT1/KIT1.mk",
                                 "lower/target_KIT2/bsp.mk", "TARGET_KIT3/other.mk", "upper/Makefile",
                                 "capitals/MAKEFILE", "folderonly/makefile/readme.txt"}) {
            lvxtest::writeTextFile(path(file), "all:\n");
        }
    }

    QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }

    // The chooser's dialog, open and showing `folder`'s parent with `folder`
    // selected, as the user would leave it before pressing Open.
    QFileDialog *openAt(LvxImportBspApp &chooser, const QString &folder)
    {
        chooser.open();
        // The dialog is looked up below the parent widget, not below the chooser. The result is
        // null if none is there, so callers assert on it before use.
        auto *dialog = m_parent.findChild<QFileDialog *>();
        if (dialog) {
            // In directory mode the folder itself is the selection, so its parent has to be the
            // one shown: for "bsp/TARGET_KIT1" the dialog shows bsp and selects TARGET_KIT1.
            dialog->setDirectory(QFileInfo(folder).absolutePath());
            dialog->selectFile(folder);
        }
        return dialog;
    }

    QTemporaryDir m_dir;
    QWidget m_parent;
};

// One folder per test: each case opens a file dialog of its own, which takes
// a while under the sanitizers.
struct ImportCase
{
    const char *name;
    int type;
    QString folder;
    bool accepted;
};

// A BSP needs the exact prefix TARGET_ plus either <suffix>.mk or bsp.mk, so target_KIT1 is
// refused although its KIT1.mk exists. An application needs a makefile that is a file, in whatever
// case it is written here. The last row shows that a good BSP folder is still refused when the
// kind is application.
const ImportCase importCases[] = {
    {"BoardFile", bspImport, "TARGET_KIT1", true},
    {"BspMk", bspImport, "bsp/TARGET_KIT1", true},
    {"LowerCasePrefixWithBoardFile", bspImport, "lower/target_KIT1", false},
    {"LowerCasePrefixWithBspMk", bspImport, "lower/target_KIT2", false},
    {"NeitherFile", bspImport, "TARGET_KIT3", false},
    {"MissingFolder", bspImport, "TARGET_GONE", false},
    {"ApplicationFolderForABsp", bspImport, "upper", false},
    {"Makefile", appImport, "upper", true},
    {"MakefileInCapitals", appImport, "capitals", true},
    {"FolderNamedMakefile", appImport, "folderonly", false},
    {"BspFolderForAnApplication", appImport, "TARGET_KIT1", false},
};

class ToolkitImportChooserKinds : public ToolkitImportChooser, public ::testing::WithParamInterface<ImportCase>
{};

TEST_P(ToolkitImportChooserKinds, AcceptsOnlyFoldersOfItsKind)
{
    const ImportCase &c = GetParam();
    const int type = c.type;
    LvxImportBspApp chooser(type, &m_parent);
    // The widget passed in becomes the dialog's parent only. The chooser has no QObject parent, so
    // its lifetime is that of this local variable.
    EXPECT_EQ(chooser.parent(), nullptr);
    QSignalSpy spy(&chooser, &LvxImportBspApp::directorySelected);
    QFileDialog *dialog = openAt(chooser, path(c.folder));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);

    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    lvxtest::ModalResponder responder;
    // The answer has to be set up before the dialog is accepted, because the refusal box appears
    // while that call is handled. For an accepted folder no answer is prepared, as no box is
    // expected.
    if (!c.accepted) {
        responder.answerNext([&](QWidget *box) {
            // If some other widget turns up, the three values stay empty and the checks on them
            // below fail, while Close is still pressed so the test does not hang on it.
            if (auto *message = qobject_cast<QMessageBox *>(box)) {
                title = message->windowTitle();
                text = message->text();
                buttons = message->standardButtons();
            }
            lvxtest::pressStandardButton(box, QMessageBox::Close);
        });
    }
    // The dialog itself lets only existing folders through.
    if (QFileInfo(path(c.folder)).isDir())
        static_cast<QDialog *>(dialog)->accept();
    else
        emit dialog->accepted();

    if (c.accepted) {
        ASSERT_EQ(spy.count(), 1);
        // The signal's single argument is unpacked as a QDir and compared with the folder that was
        // selected, not with the parent folder the dialog was showing.
        EXPECT_EQ(spy.at(0).at(0).value<QDir>(), QDir(path(c.folder)));
        EXPECT_FALSE(dialog->isVisible());
    } else {
        EXPECT_EQ(spy.count(), 0);
        EXPECT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
        EXPECT_EQ(title, "Location");
        // The path in the text is taken from the dialog's own selection, so the comparison follows
        // the dialog's spelling of it. value(0) yields an empty string instead of failing when
        // nothing is selected.
        EXPECT_EQ(text, QStringLiteral("Directory '%1' does not appear to be a Lumivex™ %2. Select another "
                                       "directory.")
                            .arg(dialog->selectedFiles().value(0), type == bspImport ? "BSP" : "application"));
        EXPECT_EQ(buttons, QMessageBox::Close);
        // Back to the dialog for another choice.
        EXPECT_TRUE(dialog->isVisible());
        // A refused choice leaves the dialog open, so it is closed here before the chooser and the
        // parent widget go away.
        dialog->reject();
    }
}

// The case name becomes the end of the test name, so names must be unique and consist of letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(Folders, ToolkitImportChooserKinds, ::testing::ValuesIn(importCases),
                         [](const ::testing::TestParamInfo<ImportCase> &info) { return std::string(info.param.name); });

TEST_F(ToolkitImportChooser, ReopensWhereTheUserLastPressedOpen)
{
    LvxImportBspApp chooser(bspImport, &m_parent);
    QFileDialog *dialog = openAt(chooser, path("lower/target_KIT1"));
    ASSERT_NE(dialog, nullptr);
    // Detail is set before Open is pressed, since the press is what stores the view that is
    // checked after reopening.
    dialog->setViewMode(QFileDialog::Detail);
    lvxtest::ModalResponder responder;
    responder.answerNext([](QWidget *box) { lvxtest::pressStandardButton(box, QMessageBox::Close); });
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the cast
    // only opens access and the file dialog's own handling still runs.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->directory(), QDir(path("lower")));

    // A cancelled browse saves nothing: the next opening shows the view of
    // the last press of Open. (The folder follows Qt's last visited one.)
    dialog->setViewMode(QFileDialog::List);
    dialog->reject();
    chooser.open();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->viewMode(), QFileDialog::Detail);
    dialog->reject();
}

TEST_F(ToolkitImportChooser, EitherOwnerMayGoFirst)
{
    const int type = bspImport;
    {
        auto parent = std::make_unique<QWidget>();
        // Here the chooser outlives the widget that owns its dialog, so the second open() meets a
        // chooser whose dialog has already been deleted.
        auto chooser = std::make_shared<LvxImportBspApp>(type, parent.get());
        chooser->open();
        parent.reset();
        // The dialog went with its parent; the chooser still opens safely.
        chooser->open();
    }
    {
        auto parent = std::make_unique<QWidget>();
        auto chooser = std::make_shared<LvxImportBspApp>(type, parent.get());
        chooser->open();
        // The opposite order: the dialog is a child of the still living parent, so it disappears
        // only if the chooser deletes it. Otherwise the parent would collect one dialog for each
        // chooser it had served.
        chooser.reset();
        EXPECT_EQ(parent->findChild<QFileDialog *>(), nullptr);
    }
}

} // namespace
