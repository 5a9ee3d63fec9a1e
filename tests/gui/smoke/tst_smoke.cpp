#include "Exec.h"
#include "FakePlatform.h"

#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

// The window builds with the fake platform and has its fixed size and title.
class TestSmoke : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsWindow()
    {
        FakePlatform fake;
        TMainForm form(fake.bundle());
        QCOMPARE(form.windowTitle(), QStringLiteral("Tavolin"));
        QCOMPARE(form.size(), QSize(378, 409));
        QCOMPARE(form.PageControl1->count(), 2);
        QCOMPARE(form.btnExit->text(), QStringLiteral("E&xit"));
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
