#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace lvx::widgetshots {

// One screenshot: a widget built at a fixed size with fixed content. The
// widget owns whatever its content needs.
struct WidgetScene
{
    QString name;
    QSize size;
    std::function<std::unique_ptr<QWidget>()> build;
    // Runs once the widget is shown: opening editors and pop-ups needs a
    // visible widget.
    std::function<void(QWidget*)> afterShown = {};
};

class SceneRegistry
{
public:
    void add(WidgetScene scene) { m_scenes.push_back(std::move(scene)); }
    const std::vector<WidgetScene>& scenes() const { return m_scenes; }
    const WidgetScene* find(const QString& name) const;

private:
    std::vector<WidgetScene> m_scenes;
};

// Every widget library adds its scenes here, one function each.
void registerToolkitScenes(SceneRegistry& registry);
void registerLibraryScenes(SceneRegistry& registry);
void registerPropertyGridScenes(SceneRegistry& registry);
void registerParamViewScenes(SceneRegistry& registry);
void registerWindowScenes(SceneRegistry& registry);
void registerConfigWindowScenes(SceneRegistry& registry);
void registerUndoHistoryScenes(SceneRegistry& registry);
void registerDesignWindowScenes(SceneRegistry& registry);
void registerParamImageScenes(SceneRegistry& registry);
void registerParamTreeScenes(SceneRegistry& registry);
void registerNoticeListScenes(SceneRegistry& registry);

SceneRegistry allScenes();

// The message box that `operation` shows, copied while it is open (it is
// modal) and rebuilt as a widget of the scene; an empty widget when none
// shows.
std::unique_ptr<QWidget> boxShownBy(const std::function<void()>& operation);

// Shows the scene's widget, grabs it and writes <folder>/<name>.png; an
// error text when that fails.
QString renderScene(const WidgetScene& scene, const QString& folder);

} // namespace lvx::widgetshots
