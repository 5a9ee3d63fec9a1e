// Every control that Tab reaches shows a mark while it has the focus: its
// picture with the focus differs plainly from its picture without it. Line edits
// are left out of the picture's blink by hiding their cursor.
#include "Exec.h"
#include "FakePlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The control as it is on the screen: its place in its parent, with what
// lies over it.
QImage shot(QWidget *widget)
{
    QApplication::processEvents();
    return widget->parentWidget()->grab(widget->geometry()).toImage();
}

// The pixels that the mark changes plainly: by more than a faint tint.
int plainlyChanged(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue())});
            if (d >= 96)
                ++changed;
        }
    }
    return changed;
}

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

} // namespace

class TestFocusMarks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
        // No cursor blink: a line edit's picture changes only with its frame.
        QApplication::setCursorFlashTime(0);
        m_form = std::make_unique<TMainForm>(m_fake.bundle());
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    void everyFocusableControlShowsIt_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        for (int page = 0; page < m_form->PageControl1->count(); ++page) {
            QWidget *sheet = m_form->PageControl1->widget(page);
            for (QWidget *w : sheet->findChildren<QWidget *>()) {
                // What Tab reaches on the page: the controls themselves, not
                // the viewports and inner parts that hand the focus on.
                if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() ||
                    !w->isVisibleTo(sheet) || !w->isEnabled() || w->objectName().isEmpty())
                    continue;
                const QByteArray tag = QStringLiteral("%1/%2").arg(page).arg(nameOf(w)).toUtf8();
                QTest::newRow(tag.constData()) << page << w->objectName();
            }
        }
    }

    void everyFocusableControlShowsIt()
    {
        QFETCH(int, page);
        QFETCH(QString, name);
        m_form->PageControl1->setCurrentIndex(page);
        QWidget *w = m_form->PageControl1->widget(page)->findChild<QWidget *>(name);
        QVERIFY(w);
        // Reached with Tab, as the user does: styles mark the focus only once
        // the keyboard has moved it. The picture before is taken with the
        // focus one step back.
        QWidget *before = w->previousInFocusChain();
        while (before && !(before->focusPolicy() & Qt::TabFocus && before->isVisible() &&
                           before->isEnabled() && before != w))
            before = before->previousInFocusChain();
        QVERIFY(before);
        before->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(QApplication::focusWidget() != w);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTRY_VERIFY(QApplication::focusWidget() != w);
        const QImage without = shot(w);
        for (int i = 0; i < 80 && QApplication::focusWidget() != w; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w);
        const QImage with = shot(w);
        // A mark that one sees: a few pixels at least, changed by more than a tint.
        const int changed = plainlyChanged(with, without);
        QVERIFY2(
            changed >= 8,
            qPrintable(
                QStringLiteral("%1 shows no plain focus mark (%2 pixels)").arg(name).arg(changed)));
    }

private:
    QTemporaryDir m_home;
    FakePlatform m_fake;
    std::unique_ptr<TMainForm> m_form;
};

QTEST_MAIN(TestFocusMarks)
#include "tst_focusmarks.moc"
