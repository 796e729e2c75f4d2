// Build step: writes the program's icon as the desktop's hicolor PNGs,
// <out>/<N>x<N>/apps/<name>.png for every size given.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "app/program_icon.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The program needs an output folder, an icon name and at least one size. A missing argument
    // exits with 2, as does a bad size.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render_icons OUTPUT_DIR ICON_NAME SIZE...\n");
        return 2;
    }
    // Sizes are read from the fourth argument on. With OUTPUT_DIR out and ICON_NAME station, size
    // 48 writes out/48x48/apps/station.png. The first failure stops the run, and any sizes already
    // written are left in place.
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "render_icons: size '%s' is not a number from 8 to 1024\n", qPrintable(args.at(i)));
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(1)).arg(size);
        const QString file = folder + QLatin1Char('/') + args.at(2) + QStringLiteral(".png");
        // mkpath creates any missing folders. A failure here exits with 1, which keeps it apart
        // from the usage errors that exit with 2.
        if (!QDir().mkpath(folder) || !app::DrawProgramIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return EXIT_SUCCESS;
}
