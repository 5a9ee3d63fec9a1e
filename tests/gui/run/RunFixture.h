#pragma once

#include "CatalogueModel.h"
#include "Exec.h"
#include "FakePlatform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A shown main window over the fake platform, with the options that steer the
// Run command and the countdown set to known states (whatever the settings
// load gave them).
struct RunFixture
{
    FakePlatform fake;
    std::unique_ptr<TMainForm> form;

    explicit RunFixture(const QStringList &items = {})
    {
        form = std::make_unique<TMainForm>(fake.bundle());
        for (const QString &row : items) {
            const QStringList f = row.split(QLatin1Char('|'));
            form->Items->addItem({f.value(0), f.value(0), f.value(1), f.value(2)});
        }
        form->swtCaseInsens->setChecked(false);
        form->chbUsePredefinedCombs->setChecked(true);
        form->CloseOnAppRunSwitch->setChecked(true);
        form->ExitOnESCSwitch->setChecked(true);
        form->TimeCheckBox->setChecked(false);
        form->SwitchKeybLayout->setChecked(false);
        form->CloseOnDeactiveSwitch->setChecked(false);
        form->show();
    }

    bool activate()
    {
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }

    QStringList launches() const
    {
        QStringList out;
        for (const auto &l : fake.shell.launches)
            out << l.file + QLatin1Char('|') + l.params;
        return out;
    }
};

// Settings files of the user must not leak into the tests.
inline void useEmptyConfigHome(QTemporaryDir &dir)
{
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    qputenv("HOME", dir.path().toLocal8Bit());
}
