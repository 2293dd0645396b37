// Message boxes that show outside text (names, paths, server and library
// messages): the text shows as typed, and no click on the box opens a link
// that the text brought in.
#include "designfixture.h"
#include "scriptedserver.h"

#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"
#include "gui/paramview/paramviewwidget.h"
#include "gui/windows/designdialog.h"
#include "gui/windows/designmainwindow.h"
#include "support/gui/linkclick.h"
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "toolkit/widgets/boardselectionwidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

namespace lvxtest::design {
namespace {

using norda::config_toolkit::ZvDesignDialog;
using norda::config_toolkit::ZvDesignFileManager;
using norda::config_toolkit::ZvDesignFileUserPrompts;
using norda::config_toolkit::ZvLibraryInfo;
using norda::config_toolkit::ZvMainWindowWithDesignFileSupport;
using norda::config_toolkit::ZvResultOrError;
using norda::config_toolkit::paramview::ZvParamViewWidget;
using varentek::lvx::shared_toolkit::BoardSelectionWidget;

// The text a label shows, as a user reads it.
QString shownText(const QLabel *label)
{
    // AutoText leaves the choice to Qt, so the label's own test, mightBeRichText, is repeated
    // here; a label that would draw markup must be read as markup too.
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    // Rich text loses its tags on the way to plain text: a label that renders "<b>bold</b>" yields
    // "bold", so the later search for the typed text misses it. A plain label yields the string
    // unchanged.
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// What the next message box showed, after every one of its labels was
// clicked all over; then it is answered with `answer`.
struct ClickedOverBox
{
    // The handler has to be in place before the box opens, because a modal box holds the caller
    // until it is answered. The handler keeps a pointer to this object, so the object must stay
    // where it is until the box is done.
    explicit ClickedOverBox(int answer)
    {
        responder.answerNext([this, answer](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            ASSERT_NE(box, nullptr);
            for (const QLabel *label : box->findChildren<QLabel *>())
                shown << shownText(label);
            // The clicks come after the texts are read and before the button is pressed, as the
            // answer closes the box and takes its labels away.
            lvxtest::clickOverLabels(box);
            lvxtest::pressStandardButton(box, answer);
        });
    }
    // No poll may outlive the responder.
    ~ClickedOverBox() { waitForTheBox(); }
    void waitForTheBox()
    {
        // Running the event loop lets the responder do its work. The loop also ends on a failure
        // of the responder, so a box that was not answered turns into a failed check and not an
        // endless wait.
        while (responder.answeredCount() == 0 && responder.failure().isEmpty())
            QCoreApplication::processEvents();
    }
    ClickedOverBox(const ClickedOverBox &) = delete;
    ClickedOverBox &operator=(const ClickedOverBox &) = delete;

    lvxtest::ModalResponder responder;
    QStringList shown;
};

// The lookup is replaced by one that succeeds without reading the path, so the error shown comes
// from a later step, the loading of the broken view. The using line makes applyLibraries callable
// from the test.
class BrokenLibraryDialog : public ZvDesignDialog
{
public:
    BrokenLibraryDialog()
        : ZvDesignDialog(QString(), QString(), QStringList())
    {}
    using ZvDesignDialog::applyLibraries;

    ZvResultOrError<ZvLibraryInfo> lookUpLibraryInfo(const QString &) override
    {
        return ZvLibraryInfo(1, QStringList());
    }
};

class DeviceRefusalWindow : public ZvMainWindowWithDesignFileSupport
{
public:
    explicit DeviceRefusalWindow(ZvDesignFileManager *manager)
        : ZvMainWindowWithDesignFileSupport(manager, nullptr, true)
    {}
    using ZvMainWindowWithDesignFileSupport::changeDevices;
};

// It inherits an undo and redo that do nothing; pushing it is enough to make the undo stack
// unclean.
class UnsavedEdit : public QUndoCommand
{};

// A folder under `root` whose path holds `outside`: a name from a
// library or a board folder reaches the message that way.
QString folderNamed(const QTemporaryDir &root, const QString &outside)
{
    // A "/" in the text starts a new folder level: "<b>bold</b>" becomes the folder "<b>bold<"
    // with "b>" inside it. That is why mkpath is used, which creates the whole chain.
    const QString folder = root.filePath(outside);
    EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    return folder;
}

// The sample library, copied under `folder`, with a module view that makes
// the catalog throw.
QStringList brokenLibrary(const QString &folder)
{
    const auto written = norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(), folder);
    EXPECT_TRUE(written.hasValue());
    // EXPECT_TRUE records the failure but goes on, so this return keeps value() from being called
    // on an error.
    if (!written.hasValue())
        return {};
    for (const QString &file : written.value().files) {
        // One module's view is overwritten; the other files stay as the writer made them, so the
        // library fails for this one reason.
        if (!file.endsWith("NRM-100/module/view.xml"))
            continue;
        QFile view(file);
        EXPECT_TRUE(view.open(QIODevice::WriteOnly | QIODevice::Truncate));
        view.write("<View xmlns=\"http://www.varentek.com/xsd/zvmoduleview_v1\">"
                   "<Module name=\"NRM-100\" package=\"P\" layout=\"ROUND\" x=\"1\" y=\"1\"/></View>");
    }
    return written.value().descriptionPaths;
}

// Each way of showing a box is run with each text, and each run has its own URL capture and
// responder, so nothing opened or shown in one run counts in the next.
TEST(MessageBoxesWithOutsideText, ShowItAsTypedAndOpenNoLinkOfIt)
{
    struct Case
    {
        const char *name;
        int answer;
        // The text goes into a path, which folds "//".
        bool inPath;
        // Shows the box with `outside` in it.
        std::function<void(const QString &outside)> show;
    };
    const Case cases[] = {
        {"parameter view reset question", QMessageBox::No, false,
         [](const QString &outside) {
             ZvParamViewWidget view;
             view.setResetToDefaultsHandler([](const QString &, const QString &, const QString &) {});
             view.showParameters("dev", "item", outside, true, {}, false);
             view.resetAction()->trigger();
         }},
        {"design prompt with a server message", QMessageBox::Ok, false,
         [](const QString &outside) {
             ZvDesignFileUserPrompts prompts;
             prompts.showError("Error updating route.", outside, outside);
         }},
        {"design dialog's library error", QMessageBox::Ok, true,
         [](const QString &outside) {
             // The folder is declared before the dialog and so is removed after it, which keeps
             // the library files on disk for as long as the dialog exists.
             QTemporaryDir root;
             BrokenLibraryDialog dialog;
             dialog.applyLibraries(brokenLibrary(folderNamed(root, outside) + "/library"));
         }},
        {"board import error", QMessageBox::Ok, true,
         [](const QString &outside) {
             QTemporaryDir root;
             const QString board = folderNamed(root, outside) + "/TARGET_BROKEN";
             QDir().mkpath(board);
             QFile props(board + "/props.json");
             EXPECT_TRUE(props.open(QIODevice::WriteOnly));
             // This is valid JSON, but an array at the top level and not an object; it is what
             // makes the import fail.
             props.write("[]");
             // Closing flushes the content to disk before the widget reads the file.
             props.close();
             BoardSelectionWidget widget;
             // The call goes by name through the meta-object, so the member need not be accessible
             // here. Both sides are on one thread, so it runs directly and the box comes up within
             // this call.
             QMetaObject::invokeMethod(&widget, "directorySelected", Q_ARG(QDir, QDir(board)));
         }},
        {"device-change error", QMessageBox::Ok, false,
         [](const QString &outside) {
             auto *prompts = new RecordingPrompts;
             prompts->saveAnswer = QMessageBox::Cancel;
             ScriptedServerFixture fixture(prompts);
             ASSERT_TRUE(fixture.opened);
             // The text reaches this box as the message of a server reply, which is why the
             // refusal is set up before changeDevices is called.
             fixture.handler->setReply("applyFixits", ReplyKind::Error, outside.toStdString());
             DeviceRefusalWindow window(fixture.manager.get());
             window.show();
             // Unsaved work: Cancel on the save question keeps the design.
             fixture.manager->undoStack()->push(new UnsavedEdit);
             window.changeDevices({"NOPE"});
         }},
    };
    const QString outsideTexts[] = {
        "<a href=\"file:///tmp/lvx-boxes/x.desktop\">NAME</a>",
        "<a href=\"https://example.com/x\">NAME</a>",
        "<b>bold</b>",
    };
    for (const Case &c : cases) {
        for (const QString &outside : outsideTexts) {
            SCOPED_TRACE(std::string(c.name) + ": " + outside.toStdString());
            // The capture covers the schemes of both links and must exist before the box is
            // clicked.
            lvxtest::UrlCapture capture(QStringList{"file", "http", "https"});
            ClickedOverBox box(c.answer);
            c.show(outside);
            box.waitForTheBox();
            EXPECT_TRUE(box.responder.failure().isEmpty());
            const QString typed = c.inPath ? QDir::cleanPath(outside) : outside;
            // The box puts its own words around the text, so the check looks for the text within
            // all labels joined together.
            EXPECT_TRUE(box.shown.join('\n').contains(typed)) << box.shown.join('\n').toStdString();
            QStringList opened;
            for (const QUrl &url : capture.urls())
                opened << url.toString();
            EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();
        }
    }
}

} // namespace
} // namespace lvxtest::design
