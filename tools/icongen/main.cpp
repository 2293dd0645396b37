// Draws an image bundle: lvx_icongen <shell|toolkit> <output folder> <qrc file>
#include "tools/icongen/bundles.h"

#include <QCoreApplication>
#include <QTextStream>

// Exits with 2 for a wrong argument count or unknown bundle, 1 when writing the bundle fails, and
// 0 on success.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // The program name counts as an argument, so 4 means three were given.
    if (args.size() != 4) {
        err << "usage: lvx_icongen <shell|toolkit> <output folder> <qrc file>\n";
        return 2;
    }
    const QList<lvx::icongen::BundleImage> images = lvx::icongen::bundleImages(args[1]);
    if (images.isEmpty()) {
        err << "lvx_icongen: unknown bundle " << args[1] << "\n";
        return 2;
    }
    // An empty string means success.
    const QString error = lvx::icongen::writeBundle(images, args[2], args[3]);
    if (!error.isEmpty()) {
        err << "lvx_icongen: " << error << "\n";
        return 1;
    }
    return 0;
}
