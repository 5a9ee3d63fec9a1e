// Saves a part of the X screen as a PNG: windowshot X Y WIDTH HEIGHT OUT.png
// (scripts/screenshot.sh uses it for the picture of the window in the README).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: windowshot X Y WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "windowshot: no screen\n");
        return 1;
    }
    const QPixmap picture = screen->grabWindow(
        0, QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt(),
        QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]).toInt());
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[5]), "PNG")) {
        std::fprintf(stderr, "windowshot: could not save %s\n", argv[5]);
        return 1;
    }
    return 0;
}
