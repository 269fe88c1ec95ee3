// Writes the tool's icon, as the program draws it, into a hicolor icon theme folder:
//   zel_icon_export FOLDER NAME SIZE...   makes FOLDER/<SIZE>x<SIZE>/apps/NAME.png
// Run at build time on the offscreen platform; exits non-zero when a file cannot be written.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

#include "app/ApplicationIcon.h"

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fputs("usage: zel_icon_export FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (size <= 0 || !QDir().mkpath(apps) ||
            !DrawApplicationIcon(size).save(apps + "/" + name + ".png")) {
            std::fprintf(stderr, "zel_icon_export: cannot write the %s icon into %s\n", argv[i],
                         qPrintable(apps));
            return 1;
        }
    }
    return 0;
}
