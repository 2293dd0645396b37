/*
 * Collects the scenes of the widget libraries in one registry, finds a scene by name and renders
 * one to a PNG file. Rendering builds the widget, shows it, runs the scene's optional afterShown
 * step and then grabs it, and it needs a QApplication to deliver the events in between. boxShownBy
 * helps builders whose subject is a message box that other code opens modally.
 */
#include "tools/widgetshots/scene.h"

#include "toolkit/widgets/messageboxes.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace lvx::widgetshots {

// The pointer leads into the registry's vector, so a later add may invalidate it. The match is
// case-sensitive, and of two scenes with one name the first registered wins.
const WidgetScene* SceneRegistry::find(const QString& name) const
{
    for (const WidgetScene& scene : m_scenes) {
        if (scene.name == name)
            return &scene;
    }
    return nullptr;
}

SceneRegistry allScenes()
{
    SceneRegistry registry;
    registerToolkitScenes(registry);
    registerLibraryScenes(registry);
    registerPropertyGridScenes(registry);
    registerParamViewScenes(registry);
    registerWindowScenes(registry);
    registerConfigWindowScenes(registry);
    registerUndoHistoryScenes(registry);
    registerDesignWindowScenes(registry);
    registerParamImageScenes(registry);
    registerParamTreeScenes(registry);
    registerNoticeListScenes(registry);
    return registry;
}

std::unique_ptr<QWidget> boxShownBy(const std::function<void()>& operation)
{
    using varentek::lvx::shared_toolkit::BoxText;
    std::unique_ptr<QWidget> copy;
    // Queued before operation() runs, because a modal box blocks there until it closes; the box's
    // own event loop is what calls this back.
    QTimer::singleShot(0, [&copy] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Rich only where the box was made from the system's own markup.
        const BoxText text = box->textFormat() == Qt::RichText ? BoxText::markup(box->text()) : BoxText(box->text());
        copy.reset(varentek::lvx::shared_toolkit::newMessageBox({.icon = box->icon(),
                                                                 .title = box->windowTitle(),
                                                                 .text = text,
                                                                 .detailedText = box->detailedText(),
                                                                 .buttons = box->standardButtons()},
                                                                nullptr));
        // Closing ends the modal loop and lets operation() return, so the copy has to be taken
        // first.
        box->close();
    });
    operation();
    return copy ? std::move(copy) : std::make_unique<QWidget>();
}

QString renderScene(const WidgetScene& scene, const QString& folder)
{
    std::unique_ptr<QWidget> widget = scene.build();
    widget->setFixedSize(scene.size);
    widget->show();
    QApplication::processEvents();
    if (scene.afterShown)
        scene.afterShown(widget.get());
    // Layouts, editors opened on show and pending repaints settle in a few
    // event-loop turns; nothing here waits for time.
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    const QPixmap shot = widget->grab();
    const QString path = QDir(folder).filePath(scene.name + QStringLiteral(".png"));
    // The folder must exist already: saving does not create it, and a missing one ends in this
    // error text.
    if (!shot.save(path, "PNG"))
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}

} // namespace lvx::widgetshots
