// Renders widget scenes to PNG: widgetshots --out <folder> [scene...]
// With --list it prints each scene's name, width and height instead.
#include "toolkit/widgets/richtextresources.h"
#include "tools/widgetshots/scene.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <QTextStream>

// Turns the command line into a list of scenes and renders them one after another into the folder.
// The names are all looked up before the first scene is rendered, so one unknown name ends the run
// with status 2 and no picture written. A scene that fails to render is reported on stderr, the
// scenes after it still run, and the status becomes 1.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QTextStream out(stdout);
    QTextStream err(stderr);

    // The chosen list holds pointers to scenes got from this registry, so it must stay alive and
    // unchanged until the last one is rendered.
    const lvx::widgetshots::SceneRegistry registry = lvx::widgetshots::allScenes();
    QStringList args = app.arguments().mid(1);
    // Compares the whole argument list, so --list followed by another word falls through to the
    // usage text and status 2.
    if (args == QStringList{QStringLiteral("--list")}) {
        for (const auto& scene : registry.scenes())
            out << scene.name << ' ' << scene.size.width() << ' ' << scene.size.height() << '\n';
        return 0;
    }
    if (args.size() < 2 || args.first() != QStringLiteral("--out")) {
        err << "usage: widgetshots --out <folder> [scene...] | widgetshots --list\n";
        return 2;
    }
    const QString folder = args.at(1);
    args = args.mid(2);
    if (!QDir().mkpath(folder)) {
        err << "widgetshots: cannot create " << folder << '\n';
        return 1;
    }

    std::vector<const lvx::widgetshots::WidgetScene*> chosen;
    if (args.isEmpty()) {
        for (const auto& scene : registry.scenes())
            chosen.push_back(&scene);
    }
    // A name given twice is chosen, and rendered, twice.
    for (const QString& name : args) {
        const auto* scene = registry.find(name);
        if (!scene) {
            err << "widgetshots: unknown scene " << name << '\n';
            return 2;
        }
        chosen.push_back(scene);
    }
    int status = 0;
    for (const auto* scene : chosen) {
        const QString error = lvx::widgetshots::renderScene(*scene, folder);
        if (!error.isEmpty()) {
            err << "widgetshots: " << scene->name << ": " << error << '\n';
            status = 1;
        }
    }
    return status;
}
