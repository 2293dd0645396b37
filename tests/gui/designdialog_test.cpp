// The Create Design dialog over generated device libraries: the checks of
// its three inputs, the library lookups, the device lists and the
// documentation links, and a library that cannot be read.
#include "foundation/libraryinfo.h"
#include "foundation/status.h"
#include "gui/shellwidgets/combobox.h"
#include "gui/shellwidgets/filterbox.h"
#include "gui/windows/designdialog.h"
#include "shell/colorscheme.h"
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "toolkit/widgets/errorframe.h"
#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>


#include <optional>

using namespace norda::config_toolkit;
using varentek::lvx::shared_toolkit::ErrorFrame;

namespace designdialogtest {

// The dialog with scripted lookups and choices in place of the environment
// and the file and library dialogs.
class ScriptedDesignDialog : public ZvDesignDialog
{
public:
    ScriptedDesignDialog()
        : ZvDesignDialog(QString(), QString(), QStringList())
    {}

    using ZvDesignDialog::applyLibraries;
    using ZvDesignDialog::areLibrariesValid;
    using ZvDesignDialog::checkAdditionalDevices;
    using ZvDesignDialog::defaultLibraries;
    using ZvDesignDialog::isDeviceValid;
    using ZvDesignDialog::librariesKind;
    using ZvDesignDialog::selectDevice;
    using ZvDesignDialog::setFileName;

    // Each call is recorded before it is answered, so failed lookups count too. A design without
    // an entry in defaultsByDesign gets a failure status; the others get their list with kind 1,
    // the number the tests expect from librariesKind() while defaults are in use.
    ZvResultOrError<ZvLibraryInfo> lookUpLibraryInfo(const QString& designPath) override
    {
        lookups << designPath;
        if (!defaultsByDesign.contains(designPath))
            return failureStatus(QStringLiteral("no application"));
        return ZvLibraryInfo(1, defaultsByDesign.value(designPath));
    }
    std::optional<QString> chooseFileName(const QString&) override { return chosenFile; }
    // An unset optional and one holding an empty list are different answers. The empty list is a
    // real choice, and the dialog takes it as a return to the default libraries.
    std::optional<QStringList> chooseLibraries(const QStringList&, const QStringList&) override
    {
        return chosenLibraries;
    }

    template<typename Widget>
    Widget* part(const char* name) const
    {
        // Finds the child by object name and type together and gives null if either differs. The
        // names used in these tests must therefore stay in step with the object names the dialog
        // sets.
        return findChild<Widget*>(QString::fromLatin1(name));
    }
    bool frameValid(const char* name) const { return part<ErrorFrame>(name)->isValid(); }
    // Entries come in the order of the drop-down, so comparing this list also checks the sorting
    // the user sees.
    QStringList deviceEntries() const
    {
        QStringList entries;
        auto* combo = part<ZvComboBox>("deviceCombo");
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        return entries;
    }
    // Matches the whole text, not a part of it, and gives null when the list has no such entry.
    // The pointer belongs to the list widget and should not be kept across a change of device.
    QListWidgetItem* additionalEntry(const QString& text) const
    {
        const QList<QListWidgetItem*> items = part<QListWidget>("additionalList")->findItems(text, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.first();
    }

    QStringList lookups;
    QMap<QString, QStringList> defaultsByDesign;
    std::optional<QString> chosenFile;
    std::optional<QStringList> chosenLibraries;
};

// The generated sample library and a copy whose module view cannot be read.
class DesignDialogTest : public ::testing::Test
{
protected:
    // The library is written twice into separate folders, so damaging one copy leaves the other
    // usable in the same test. A fatal assertion in here keeps the test body from running on
    // half-written libraries.
    void SetUp() override
    {
        const auto written = norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(),
                                                              folder.filePath("good"));
        ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
        library = written.value().descriptionPaths;

        // A module view the schema refuses makes the catalog throw when it
        // loads the parts.
        const auto copy = norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(),
                                                           folder.filePath("broken"));
        ASSERT_TRUE(copy.hasValue());
        brokenLibrary = copy.value().descriptionPaths;
        QString moduleView;
        // The module view is found by the end of its path among the files the writer reports. If
        // the layout of a library changes, the assertion after the loop prints the full list of
        // files.
        for (const QString& file : copy.value().files) {
            if (file.endsWith("NRM-100/module/view.xml"))
                moduleView = file;
        }
        ASSERT_FALSE(moduleView.isEmpty()) << copy.value().files.join('\n').toStdString();
        QFile view(moduleView);
        // Truncate drops the generated content completely. The file object is local, so it is
        // flushed and closed when SetUp returns, before a test body reads the library.
        ASSERT_TRUE(view.open(QIODevice::WriteOnly | QIODevice::Truncate));
        view.write("<View xmlns=\"http://www.varentek.com/xsd/zvmoduleview_v1\">"
                   "<Module name=\"NRM-100\" package=\"P\" layout=\"ROUND\" x=\"1\" y=\"1\"/></View>");
    }

    // Only builds a path inside the temporary folder; it creates no file there.
    QString design(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    // Removes the folder and both libraries when the fixture is destroyed. The fixture is built
    // anew for each test, so no test sees files changed by another.
    QTemporaryDir folder;
    QStringList library;
    QStringList brokenLibrary;
};

// Presses OK on the next message box and keeps its title and text.
struct BoxReader
{
    explicit BoxReader(int maxTurns = 1000)
        : responder(maxTurns)
    {
        // The answer has to be set up before the call that opens the box, because a modal box
        // blocks that call until it is closed. Title, text and icon are copied before OK is
        // pressed, since the box may be gone afterwards.
        responder.answerNext([this](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            lvxtest::pressStandardButton(box, QMessageBox::Ok);
        });
    }
    // The responder's polls must not outlive it.
    ~BoxReader()
    {
        // Lets the polls run until the box is answered or the responder records a failure, so a
        // reader whose box never appears waits until the responder gives up.
        while (responder.answeredCount() == 0 && responder.failure().isEmpty())
            QCoreApplication::processEvents();
    }
    // The callback holds this, so a copy would leave it writing into the original object.
    BoxReader(const BoxReader&) = delete;
    BoxReader& operator=(const BoxReader&) = delete;

    lvxtest::ModalResponder responder;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

} // namespace designdialogtest

using namespace designdialogtest;

// Only the first invalid input is reported, in the order file name, libraries, device. In the case
// without libraries the device is invalid as well, yet the message names the libraries.
TEST_F(DesignDialogTest, OkChecksTheInputsInOrder)
{
    struct Case
    {
        const char* name;
        const char* file;
        bool withLibraries;
        const char* device;
        // An empty message marks the case in which the dialog is accepted and no box may appear.
        QString message;
        bool fileValid, librariesValid, deviceValid;
    };
    const Case cases[] = {
        {"no file name", nullptr, true, "NR10-0100", "Enter a 'File name' to continue.", false, true, true},
        {"no libraries", "a.norda", false, "", "Enter 'Libraries' to continue.", true, false, false},
        {"unknown device", "a.norda", true, "NR99", "Choose a 'Device' from the drop-down to continue.", true, true,
         false},
        {"all valid", "a.norda", true, "NR10-0200", QString(), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDesignDialog dialog;
        if (c.file)
            dialog.setFileName(design(c.file));
        if (c.withLibraries)
            dialog.applyLibraries(library);
        // The device comes after the libraries because the valid names are taken from them.
        dialog.selectDevice(QString::fromLatin1(c.device));
        // The frames are checked before accept() is called: they follow each input as it changes
        // and do not wait for OK.
        EXPECT_EQ(dialog.frameValid("fileNameFrame"), c.fileValid);
        EXPECT_EQ(dialog.frameValid("librariesFrame"), c.librariesValid);
        EXPECT_EQ(dialog.frameValid("deviceFrame"), c.deviceValid);

        // In the valid case no box comes, so the reader's destructor waits until the responder
        // gives up. Three turns keep that wait short.
        BoxReader box(c.message.isEmpty() ? 3 : 1000);
        dialog.accept();
        if (c.message.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(box.responder.answeredCount(), 0);
        } else {
            // Rejected is also the result of a dialog that was never finished, so this shows that
            // accept() stopped at the check.
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_EQ(box.text, c.message);
            EXPECT_EQ(box.title, QGuiApplication::applicationDisplayName());
            EXPECT_EQ(box.icon, QMessageBox::Critical);
        }
    }
}

TEST_F(DesignDialogTest, FileNamesLookUpTheirDefaultLibraries)
{
    ScriptedDesignDialog dialog;
    dialog.defaultsByDesign[design("a.norda")] = library;
    dialog.chosenFile = design("a.norda");
    // The slot is invoked by name and takes its file from chooseFileName(), so chosenFile must be
    // set first.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "updateFileName"));
    EXPECT_EQ(dialog.fileName(), design("a.norda"));
    EXPECT_EQ(dialog.lookups, QStringList{design("a.norda")});
    EXPECT_EQ(dialog.librariesKind(), 1);
    // With kind 1 the libraries come from the lookup. They are shown in the text field and count
    // as valid, but libraries() stays empty because it holds only those given explicitly.
    EXPECT_TRUE(dialog.libraries().isEmpty());
    EXPECT_EQ(dialog.part<QTextEdit>("librariesEdit")->toPlainText(), library.join('\n'));
    EXPECT_TRUE(dialog.areLibrariesValid());

    // The same file again: no lookup.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "updateFileName"));
    EXPECT_EQ(dialog.lookups.size(), 1);

    // Libraries given explicitly stay when another file is chosen.
    dialog.chosenLibraries = library;
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "updateLibraries"));
    EXPECT_EQ(dialog.librariesKind(), 0);
    dialog.defaultsByDesign[design("b.norda")] = QStringList{"/elsewhere/props.json"};
    dialog.chosenFile = design("b.norda");
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "updateFileName"));
    // The lookup for the new file still takes place although explicit libraries are in force. Its
    // result is kept aside in defaultLibraries() and is needed when the user later returns to the
    // defaults.
    EXPECT_EQ(dialog.lookups.size(), 2);
    EXPECT_EQ(dialog.librariesKind(), 0);
    EXPECT_EQ(dialog.libraries(), library);
    EXPECT_EQ(dialog.defaultLibraries(), QStringList{"/elsewhere/props.json"});

    // An empty choice goes back to the defaults.
    dialog.chosenLibraries = QStringList();
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "updateLibraries"));
    EXPECT_EQ(dialog.librariesKind(), 1);
    EXPECT_TRUE(dialog.libraries().isEmpty());
    // The defaults that come back are those of b.norda, the file chosen last, not those first
    // shown for a.norda.
    EXPECT_EQ(dialog.part<QTextEdit>("librariesEdit")->toPlainText(), "/elsewhere/props.json");
}

// Documentation links come from the device libraries: only web pages reach
// the desktop.
TEST_F(DesignDialogTest, DocumentationLinksOpenOnlyWebPages)
{
    struct Case
    {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"https://docs.example.org/nr10/datasheet", true},
        {"http://docs.example.org/nr10/manual", true},
        {"file:///tmp/nr10.pdf", false},
        {"javascript:alert(1)", false},
        {"custom-scheme:run?now", false},
    };
    // The refused schemes are captured too. A link that was opened by mistake would be recorded
    // here and fail the test instead of reaching the desktop.
    lvxtest::UrlCapture capture(QStringList{"http", "https", "file", "javascript", "custom-scheme"});
    ScriptedDesignDialog dialog;
    auto* links = dialog.part<QLabel>("documentationLinks");
    // A label that opens links itself would pass them straight to the desktop without emitting
    // linkActivated, and the check of the scheme would be skipped.
    EXPECT_FALSE(links->openExternalLinks());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        emit links->linkActivated(QString::fromLatin1(c.link));
        // The capture collects over all cases, which is harmless as no two links are equal.
        EXPECT_EQ(capture.urls().contains(QUrl(c.link)), c.opens);
    }
}

TEST_F(DesignDialogTest, DevicesLinksAndAdditionalDevicesFollowTheLibraries)
{
    ScriptedDesignDialog dialog;
    dialog.setFileName(design("a.norda"));
    dialog.applyLibraries(library);
    EXPECT_EQ(dialog.deviceEntries(), (QStringList{"NR10-0100", "NR10-0200", "NRM-100"}));

    const QString links = dialog.part<QLabel>("documentationLinks")->text();
    EXPECT_TRUE(links.contains("<a href=\"https://docs.example.org/nr10/datasheet\">Datasheet</a>"))
        << links.toStdString();
    EXPECT_TRUE(links.contains("<br>"));

    // Another letter case is valid and kept as typed.
    dialog.part<ZvComboBox>("deviceCombo")->setEditText("nr10-0100");
    EXPECT_TRUE(dialog.isDeviceValid());
    EXPECT_TRUE(dialog.frameValid("deviceFrame"));
    EXPECT_EQ(dialog.deviceName(), "nr10-0100");

    // Companions are looked up by the exact name.
    EXPECT_TRUE(dialog.additionalDevices().isEmpty());
    dialog.selectDevice("nr10-0100");
    EXPECT_EQ(dialog.deviceName(), "NR10-0100");
    QListWidgetItem* radio = dialog.additionalEntry("NR20-RADIO");
    ASSERT_NE(radio, nullptr);
    // The dialog is never shown, so isVisible() would be false for every child. isHidden() tells
    // whether the list itself was hidden explicitly.
    EXPECT_FALSE(dialog.part<QListWidget>("additionalList")->isHidden());
    radio->setCheckState(Qt::Checked);

    // The check mark survives a device that offers the same companion.
    dialog.selectDevice("NR10-0200");
    // Looked up again because the list may have been refilled for the new device, which would
    // leave the earlier pointer dangling.
    radio = dialog.additionalEntry("NR20-RADIO");
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->checkState(), Qt::Checked);
    EXPECT_EQ(dialog.additionalDevices(), QStringList{"NR20-RADIO"});

    // The filter hides only unchecked entries.
    const int count = dialog.part<QListWidget>("additionalList")->count();
    // The text matches no entry, so whatever remains in view does so because it is checked.
    dialog.part<ZvFilterBox>("additionalFilter")->lineEdit()->setText("no such part");
    for (int row = 0; row < count; ++row) {
        QListWidgetItem* item = dialog.part<QListWidget>("additionalList")->item(row);
        // One comparison covers both directions: unchecked entries must be hidden and checked ones
        // must not be. Rows are hidden rather than removed, so the count taken before filtering
        // still holds.
        EXPECT_EQ(item->isHidden(), item->checkState() != Qt::Checked) << item->text().toStdString();
    }

    // An unknown device offers nothing.
    dialog.selectDevice("NR99");
    EXPECT_FALSE(dialog.isDeviceValid());
    EXPECT_TRUE(dialog.additionalDevices().isEmpty());
    EXPECT_TRUE(dialog.part<QListWidget>("additionalList")->isHidden());
}

TEST_F(DesignDialogTest, ABrokenLibraryIsReportedAndLeavesAnEmptyCatalog)
{
    ScriptedDesignDialog dialog;
    dialog.setFileName(design("a.norda"));
    // Must exist before the libraries are applied, since the error box opens inside that call.
    BoxReader box;
    // The call returns true even though the library cannot be read, so its result says nothing
    // about validity. areLibrariesValid() and the frame do.
    EXPECT_TRUE(dialog.applyLibraries(brokenLibrary));
    EXPECT_EQ(box.responder.answeredCount(), 1);
    EXPECT_EQ(box.title, QGuiApplication::applicationDisplayName());
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_FALSE(box.text.isEmpty());
    EXPECT_TRUE(dialog.deviceEntries().isEmpty());
    EXPECT_FALSE(dialog.areLibrariesValid());
    EXPECT_FALSE(dialog.frameValid("librariesFrame"));

    // Good libraries afterwards work again.
    EXPECT_TRUE(dialog.applyLibraries(library));
    EXPECT_TRUE(dialog.areLibrariesValid());
    // The same three devices as with a fresh dialog, so nothing of the failed load is left behind.
    EXPECT_EQ(dialog.deviceEntries().size(), 3);
}

TEST_F(DesignDialogTest, TwiceAsWideAsADialog)
{
    ScriptedDesignDialog dialog;
    // The qualified call bypasses the override and gives the plain dialog width for the same
    // contents, so the test needs no fixed pixel number.
    EXPECT_EQ(dialog.sizeHint().width(), 2 * dialog.QDialog::sizeHint().width());
    EXPECT_EQ(dialog.windowTitle(), "Create Design");
}

TEST_F(DesignDialogTest, EllipsisIconsFollowTheColourScheme)
{
    ScriptedDesignDialog dialog;
    ColorSchemeHints* hints = ColorSchemeHints::instance();
    ASSERT_NE(hints, nullptr);
    // The first pass already announces the dark scheme to both buttons. The second pass therefore
    // shows that announcing the same scheme again still replaces the icon.
    for (const char* name : {"fileNameButton", "librariesButton"}) {
        SCOPED_TRACE(name);
        auto* button = dialog.part<QPushButton>(name);
        const qint64 before = button->icon().cacheKey();
        // Emitting the signal directly tests the reaction without changing the scheme of the
        // platform.
        emit hints->colorSchemeChanged(ColorScheme::Dark);
        EXPECT_NE(button->icon().cacheKey(), before);
        // A null icon would also have a different cache key, so the changed key alone does not
        // prove that a usable icon was set.
        EXPECT_FALSE(button->icon().isNull());
    }
}
