#pragma once

// Steps of a user at the window over the fake platform, each checked as it
// is taken (call them through QVERIFY_STEP: a failed check ends the test).
#include "CatalogueModel.h"
#include "Exec.h"
#include "FakePlatform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#define QVERIFY_STEP(step)                                                                         \
    do {                                                                                           \
        step;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace WindowSteps {

// One item, code "ab", that runs /bin/ab at once (no countdown).
inline void addItemAb(TMainForm &form)
{
    form.Items->addItem({QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("/bin/ab"),
                         QStringLiteral("-x")});
    form.TimeCheckBox->setChecked(false);
}

// The tray icon brings the window with the focus in the code field, and "ab"
// typed with Enter runs /bin/ab.
inline void trayClickRunsAb(TMainForm &form, FakePlatform &fake)
{
    fake.tray.click();
    QTRY_VERIFY(form.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Combination);
    QTest::keyClicks(form.Combination, QStringLiteral("ab"));
    QTest::keyClick(form.Combination, Qt::Key_Return);
    QCOMPARE(fake.shell.launches.size(), 1);
    QCOMPARE(fake.shell.launches.first().file, QStringLiteral("/bin/ab"));
}

} // namespace WindowSteps
