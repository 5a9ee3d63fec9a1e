/*
 * Checks an about dialog's look, mouse and key handling, and position on screen by driving a real
 * TAboutBox under Qt Test. The tests that need a box build their own on a fake shell, so a click
 * on a link is judged by the launch recorded there. Each _data method fills a table, and Qt Test
 * runs the method of the same name once per row, which reads the columns with QFETCH. initTestCase
 * runs before all of them and points the home and configuration directories at a temporary one.
 */
#include "AboutUnit.h"
#include "Addresses.h"
#include "Exec.h"
#include "FakePlatform.h"
#include "Icons.h"
#include "LinkLabel.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// The About box: its controls, its two links, Enter, and where it reopens.
class TestAbout : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The QApplication already exists here, so both variables reach only what reads them from
        // now on, such as the windows the tests build.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
    void dialog();
    void controls_data();
    void controls();
    void links_data();
    void links();
    void addresses();
    void keysInTheBox_data();
    void keysInTheBox();
    void reopensWhereItWasLeft();
};

void TestAbout::dialog()
{
    // Declared before the box it is given to: locals go in reverse order, so the shell outlives
    // the box.
    FakeShell shell;
    TAboutBox box(shell);
    QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(298, 236));
    // Equal limits mean the user cannot resize the box.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(box.OKButton->isDefault());
    QVERIFY(!box.isVisible());
    // pixelSize() is -1 for a font set in points, so this also proves a size in pixels, which the
    // fixed pixel geometry relies on.
    QCOMPARE(box.font().pixelSize(), 11);
    // OK then the links' owner; the panel comes first in the tab order.
    QCOMPARE(box.Label1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(box.Label2->focusPolicy(), Qt::NoFocus);
    // The program's own picture, the one the main window and the tray show.
    QCOMPARE(box.ProgramIcon->pixmap().toImage(), Icons::program().pixmap(32, 32).toImage());
    QVERIFY(box.ProgramIcon->hasScaledContents());
    QVERIFY(box.Comments->wordWrap());
    QCOMPARE(box.Comments->text().count(QLatin1Char('\n')), 2); // three lines
    QVERIFY(!box.Copyright->text().isEmpty());
    for (LinkLabel *link : {box.Label1, box.Label2}) {
        QVERIFY(link->font().bold());
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
}

void TestAbout::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // width or height -1: not fixed
    QTest::addColumn<QString>("text");   // "*": any
    QTest::newRow("Panel1") << "Panel1"
                            << "AboutBox" << QRect(8, 8, 281, 161) << "*";
    QTest::newRow("ProgramIcon") << "ProgramIcon"
                                 << "Panel1" << QRect(27, 21, 32, 32) << "*";
    // With -1 for width and height only the position is compared.
    QTest::newRow("ProductName") << "ProductName"
                                 << "Panel1" << QRect(88, 16, -1, -1) << "Tavolin-ner";
    QTest::newRow("Version") << "Version"
                             << "Panel1" << QRect(88, 40, -1, -1) << "Version 2.5";
    QTest::newRow("Copyright") << "Copyright"
                               << "Panel1" << QRect(8, 80, 217, -1) << "*";
    QTest::newRow("Comments") << "Comments"
                              << "Panel1" << QRect(9, 102, 252, 52) << "*";
    QTest::newRow("Label1") << "Label1"
                            << "AboutBox" << QRect(117, 172, 77, 13) << "Autor's e-mail";
    QTest::newRow("Label2") << "Label2"
                            << "AboutBox" << QRect(104, 190, 106, 13) << "Autor's home-page";
    QTest::newRow("OKButton") << "OKButton"
                              << "AboutBox" << QRect(111, 210, 75, 25) << "OK";
}

void TestAbout::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    FakeShell shell;
    TAboutBox box(shell);
    auto *w = box.findChild<QWidget *>(name);
    // A failed QVERIFY returns from the test, so a missing control is reported and never
    // dereferenced below.
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    if (auto *link = qobject_cast<LinkLabel *>(w)) {
        // A link stands where it is given, or wider about the same centre
        // when its bold text needs more room; its text is never cut.
        QCOMPARE(w->y(), geometry.y());
        // Rounding may shift the centre by one. Label1 is given x 117 and width 77, centre 155;
        // widened to 90 from x 110 its centre is 154, which still passes.
        QVERIFY(std::abs(w->geometry().center().x() - geometry.center().x()) <= 1);
        QVERIFY(w->width() >= geometry.width());
        QVERIFY(w->width() >= link->fontMetrics().horizontalAdvance(link->text()));
    } else {
        QCOMPARE(w->pos(), geometry.topLeft());
        if (geometry.width() >= 0)
            QCOMPARE(w->width(), geometry.width());
    }
    if (geometry.height() >= 0)
        QCOMPARE(w->height(), geometry.height());
    if (text != QLatin1String("*")) {
        // Whatever is not a QLabel is taken for a push button, so a row for another kind of widget
        // must keep "*" as its text.
        if (auto *l = qobject_cast<QLabel *>(w))
            QCOMPARE(l->text(), text);
        else
            QCOMPARE(qobject_cast<QPushButton *>(w)->text(), text);
    }
}

void TestAbout::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    // The constant holds the bare address, which addresses() checks, so the prefix is added here
    // once.
    QTest::newRow("e-mail") << "Label1"
                            << QStringLiteral("mailto:") + QLatin1String(AuthorEmailAddress);
    QTest::newRow("home page") << "Label2" << QString::fromLatin1(AuthorHomePageUrl);
}

void TestAbout::links()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    FakeShell shell;
    TAboutBox box(shell);
    box.show();
    auto *label = box.findChild<LinkLabel *>(link);
    QVERIFY(label);
    QTest::mouseClick(label, Qt::LeftButton);
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(shell.launches.size(), 1);
    QCOMPARE(shell.launches.first().file, opened);
    QCOMPARE(shell.launches.first().params, QString());
    QCOMPARE(shell.launches.first().mode, Shell::ShowMode::Hidden);
    QCOMPARE(shell.beeps, 0);
    QVERIFY(box.isVisible()); // the box stays open
    // A right click opens nothing.
    QTest::mouseClick(label, Qt::RightButton);
    // Still 1: the list keeps the left click's launch.
    QCOMPARE(shell.launches.size(), 1);
}

void TestAbout::addresses()
{
    const QString mail = QString::fromLatin1(AuthorEmailAddress);
    const QString home = QString::fromLatin1(AuthorHomePageUrl);
    const QString program = QString::fromLatin1(ProgramPageUrl);
    QVERIFY(mail.contains(QLatin1Char('@')));
    QVERIFY(!mail.startsWith(QLatin1String("mailto:")));
    QVERIFY(home.startsWith(QLatin1String("https://")));
    QVERIFY(program.startsWith(QLatin1String("https://")));
    QVERIFY(home != program);
}

// Enter presses "OK"; the box has no cancel button, so Esc closes nothing.
// Neither key reaches the main window's run keys.
void TestAbout::keysInTheBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Enter presses OK") << int(Qt::Key_Return) << true;
    QTest::newRow("Esc: no cancel button") << int(Qt::Key_Escape) << false;
}

void TestAbout::keysInTheBox()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    FakePlatform fake;
    // The form and the box share one fake shell, so a launch caused by either would show in the
    // same list.
    TMainForm form(fake.bundle());
    form.show();
    form.Combination->setText(QStringLiteral("ca"));
    // The form is the box's parent and would delete it as a child. Being declared later, the box
    // is destroyed first and leaves the parent's list in time.
    TAboutBox box(fake.shell, &form);
    box.show();
    box.activateWindow();
    // Without an active window focusWidget() may be null, and the key below would have no target.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(box.isVisible(), !closes);
    if (closes)
        QCOMPARE(box.result(), int(QDialog::Accepted));
    // The main window's Run and Esc keys belong to the main window only.
    QVERIFY(fake.shell.launches.isEmpty());
    // An Esc or Enter that leaked to the form could clear this text, hide the form or end it; all
    // three are ruled out.
    QCOMPARE(form.Combination->text(), QStringLiteral("ca"));
    QVERIFY(form.isVisible());
    QVERIFY(!form.isEnding());
}

void TestAbout::reopensWhereItWasLeft()
{
    FakeShell shell;
    TAboutBox box(shell);
    box.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The first show centres the box in the area left free by panels: on 1920 by 1040 at the
    // origin, a box of 298 by 236 lands at 811, 402.
    QCOMPARE(box.pos(), QPoint(screen.x() + (screen.width() - box.width()) / 2,
                               screen.y() + (screen.height() - box.height()) / 2));
    // A spot away from the centre, so that centring again on the next show would be noticed. Both
    // ways of closing, OK and reject(), must keep it.
    box.move(40, 30);
    QTest::mouseClick(box.OKButton, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    box.show();
    QCOMPARE(box.pos(), QPoint(40, 30));
    box.reject();
    box.show();
    QCOMPARE(box.pos(), QPoint(40, 30));
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file, not in a header.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
