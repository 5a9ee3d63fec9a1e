// Without an X server (here: the offscreen platform) the real bundle falls
// back to services that say they are not there, and says so once.
#include "HotkeyService.h"
#include "KeyNames.h"
#include "KeyboardLayouts.h"
#include "RealPlatform.h"

#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// What the code run by `f` writes to standard error.
template<typename F> QByteArray standardErrorOf(F f)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

} // namespace

class TestRealPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutX11TheServicesAreNotThere()
    {
        bool hotkeys = true, layouts = true;
        QString name = QStringLiteral("x");
        int registration = -1;
        const QByteArray said = standardErrorOf([&] {
            RealPlatform platform;
            Platform p = platform.bundle();
            hotkeys = p.hotkeys.isAvailable();
            layouts = p.layouts.isAvailable();
            name = p.keyNames.keyName(0xBA);
            registration =
                int(p.hotkeys.registerHotKey(p.hotkeys.addAtom(QStringLiteral("n")), 2, 'Q'));
            p.layouts.installedLayouts();
            p.layouts.activate(0);
        });
        QVERIFY(!hotkeys);
        QVERIFY(!layouts);
        QCOMPARE(name, QString());
        QCOMPARE(registration, int(HotkeyService::Result::Unavailable));
        QCOMPARE(said.count("not available"), 1);
    }
};

QTEST_MAIN(TestRealPlatform)
#include "tst_realplatform.moc"
