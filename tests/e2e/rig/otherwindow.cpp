// Another program's window, for the e2e tests on real desktops: a line edit
// titled by the first argument that says on standard output what was typed
// into it ("text <all of it>" at every change). On standard input, "reshow"
// hides the window and shows it again (a new toplevel on Wayland), as a bare
// Qt window summoned in the plainest way: the summon bench times it beside
// the program's own.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Other"));
    edit.resize(320, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString &text) {
        std::printf("text %s\n", qPrintable(text));
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(line, int(n)).startsWith("reshow")) {
            edit.hide();
            edit.show();
            edit.activateWindow();
        }
    });
    edit.show();
    return app.exec();
}
