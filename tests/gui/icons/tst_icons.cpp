#include "Exec.h"
#include "FakePlatform.h"
#include "Icons.h"

#include <QToolButton>
#include <QtTest>

// The pictures are compiled in and reach the window: the program icon at 32 x 32, each
// button picture at 16 x 16 with a greyed picture of its own for the disabled state.
class TestIcons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void programIcon()
    {
        const QIcon icon = Icons::program();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    }

    void buttonPictures_data()
    {
        QTest::addColumn<QIcon>("icon");
        QTest::newRow("folder") << Icons::folder();
        QTest::newRow("apply") << Icons::apply();
        QTest::newRow("keyboard") << Icons::keyboard();
    }

    void buttonPictures()
    {
        QFETCH(QIcon, icon);
        QCOMPARE(icon.availableSizes(QIcon::Normal), QList<QSize>{QSize(16, 16)});
        QCOMPARE(icon.availableSizes(QIcon::Disabled), QList<QSize>{QSize(16, 16)});
        const QImage normal = icon.pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
        QVERIFY(!normal.isNull());
        QVERIFY(normal != disabled);
        // Greyed: every visible pixel of the disabled picture has no colour.
        for (int y = 0; y < disabled.height(); ++y) {
            for (int x = 0; x < disabled.width(); ++x) {
                const QColor c = disabled.pixelColor(x, y);
                if (c.alpha() != 0)
                    QVERIFY2(c.red() == c.green() && c.green() == c.blue(),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }

    void windowShowsThem()
    {
        FakePlatform fake;
        TMainForm form(fake.bundle());
        QVERIFY(!form.windowIcon().isNull());
        const QList<QAbstractButton *> buttons{form.SpeedButton1, form.ApplyNewHotKey,
                                               form.btnReFreshLayoutsLst};
        for (QAbstractButton *button : buttons)
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
