#include "TavolinProcess.h"
#include "XSession.h"

#include <QtTest>

using namespace E2E;

namespace {

constexpr char kShownIni[] = "[DovraneCommonSettings]\nLoadMinimized=0\nSwitchKeybLayout=0\n";

QImage picture(const char *name)
{
    return QImage(QStringLiteral(TAVOLIN_ICONS_DIR "/") + QLatin1String(name) +
                      QStringLiteral(".xpm"),
                  "XPM")
        .convertToFormat(QImage::Format_ARGB32);
}

// Whether the opaque pixels of the picture stand somewhere in the screenshot as they are.
bool shows(const QImage &screen, const QImage &pic)
{
    const QImage shot = screen.convertToFormat(QImage::Format_RGB32);
    for (int top = 0; top + pic.height() <= shot.height(); ++top) {
        for (int left = 0; left + pic.width() <= shot.width(); ++left) {
            bool same = true;
            for (int y = 0; same && y < pic.height(); ++y) {
                for (int x = 0; same && x < pic.width(); ++x) {
                    const QRgb p = pic.pixel(x, y);
                    same = qAlpha(p) == 0 ||
                           (shot.pixel(left + x, top + y) & 0xffffff) == (p & 0xffffff);
                }
            }
            if (same)
                return true;
        }
    }
    return false;
}

// Saves the screenshot when TAVOLIN_E2E_SHOTS names a folder, for looking at it.
void keep(const QImage &shot, const char *name)
{
    const QString dir = qEnvironmentVariable("TAVOLIN_E2E_SHOTS");
    if (!dir.isEmpty())
        shot.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

} // namespace

// The window on a real screen shows our pictures: the folder button on the first page,
// the hotkey and layout buttons on the options page (normal or greyed).
class TestPictures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowShowsPictures()
    {
        for (const char *name :
             {"folder", "apply", "keyboard", "apply-disabled", "keyboard-disabled"})
            QVERIFY2(!picture(name).isNull(), name);

        XSession session(XSession::WindowManager);
        QVERIFY2(session.isReady(), qPrintable(session.errorString()));
        TavolinProcess tavolin(session);
        QVERIFY(tavolin.writeIni(kShownIni));
        QVERIFY(tavolin.start());
        const Window window = tavolin.waitForMainWindow();
        QVERIFY2(window != 0, tavolin.standardError().constData());
        XDisplay &x = session.x();

        QImage shot;
        QVERIFY(x.waitUntil([&] { return shows(shot = x.grab(window), picture("folder")); }, 5000));
        keep(shot, "run-page");

        // Ctrl+Tab turns the page.
        QVERIFY(session.key(window, {QStringLiteral("ctrl+Tab")}));
        auto either = [](const QImage &s, const char *name, const char *greyed) {
            return shows(s, picture(name)) || shows(s, picture(greyed));
        };
        QVERIFY(x.waitUntil(
            [&] {
                shot = x.grab(window);
                return either(shot, "apply", "apply-disabled") &&
                       either(shot, "keyboard", "keyboard-disabled");
            },
            5000));
        keep(shot, "options-page");
    }
};

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
