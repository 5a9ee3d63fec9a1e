// The reachability rule: every combination of its inputs, each row written
// from what the user must be left with.
#include "HideRule.h"

#include <QtTest>

Q_DECLARE_METATYPE(ReachInputs)
Q_DECLARE_METATYPE(HideOutcome)

class TestHideRule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decide_data();
    void decide();
};

void TestHideRule::decide_data()
{
    QTest::addColumn<bool>("showIcon");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("hotkeyWorks");
    QTest::addColumn<bool>("toTaskbar");
    QTest::addColumn<bool>("iconOn");
    // clang-format off
    //                                                  icon   tray   hotkey   taskbar iconOn
    QTest::newRow("icon option, tray, hotkey")         << true  << true  << true  << false << true;
    QTest::newRow("icon option, tray, no hotkey")      << true  << true  << false << false << true;
    // The icon is asked for; it docks when a tray host starts. The hotkey is the way back.
    QTest::newRow("icon option, no tray, hotkey")      << true  << false << true  << false << true;
    QTest::newRow("icon option, no tray, no hotkey")   << true  << false << false << true  << false;
    // The user chose the hotkey alone, and it works.
    QTest::newRow("no icon option, tray, hotkey")      << false << true  << true  << false << false;
    // The hotkey is refused, lost or switched off: the icon is the way back.
    QTest::newRow("no icon option, tray, no hotkey")   << false << true  << false << false << true;
    QTest::newRow("no icon option, no tray, hotkey")   << false << false << true  << false << false;
    QTest::newRow("no icon option, no tray, no hotkey") << false << false << false << true << false;
    // clang-format on
}

void TestHideRule::decide()
{
    QFETCH(bool, showIcon);
    QFETCH(bool, tray);
    QFETCH(bool, hotkeyWorks);
    QFETCH(bool, toTaskbar);
    QFETCH(bool, iconOn);
    const HideOutcome outcome = decideHide(ReachInputs{showIcon, tray, hotkeyWorks});
    QCOMPARE(outcome.toTaskbar, toTaskbar);
    QCOMPARE(outcome.iconOn, iconOn);
    // Whatever the row, one way back works now.
    QVERIFY(outcome.toTaskbar || (outcome.iconOn && tray) || hotkeyWorks);
}

QTEST_APPLESS_MAIN(TestHideRule)
#include "tst_hiderule.moc"
