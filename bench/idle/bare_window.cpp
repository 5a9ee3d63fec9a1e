// The reference for the idle benchmark: a bare Qt Widgets program that sits
// idle. "shown": a window on the screen; "tray": only a tray icon, the window
// hidden (the shape of the launcher while it waits).
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool tray = argc > 1 && qstrcmp(argv[1], "tray") == 0;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(378, 409);
    QPixmap picture(32, 32);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(picture)};
    if (tray)
        icon.show();
    else
        window.show();
    return app.exec();
}
