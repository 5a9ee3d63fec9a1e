// The Run command, the predefined codes, the run keys and the countdown.
#include "Exec.h"

#include "CatalogueModel.h"
#include "Clock.h"
#include "Countdown.h"
#include "Dialogs.h"
#include "FloatSpinEdit.h"
#include "Predefined.h"
#include "RunDecision.h"
#include "Shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <limits>

void TMainForm::wireRun()
{
    connect(btnRun, &QPushButton::clicked, this, &TMainForm::btnRunClick);
    connect(btnListPredefined, &QPushButton::clicked, this, &TMainForm::btnListPredefinedClick);
    // A double click on a row; Enter in the list is the window's Run key.
    connect(ItemsList, &QTreeView::doubleClicked, this, &TMainForm::ItemsListDblClick);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TMainForm::Timer2Timer);
    connect(SecondToWaitSpin, &FloatSpinEdit::beepRequested, this,
            [this] { m_platform.shell.beep(); });
    connect(SecondsCounter, &FloatSpinEdit::beepRequested, this,
            [this] { m_platform.shell.beep(); });
    // A double click puts the row's code into the field, whatever its length.
    Combination->setMaxLength(std::numeric_limits<int>::max());
    AdditParamsEdit->setMaxLength(std::numeric_limits<int>::max());
    // The key preview: the window sees the keys of its controls first.
    qApp->installEventFilter(this);
}

void TMainForm::btnRunClick()
{
    Timer2->stop();
    Timer1->stop();

    const QString code = Combination->text();
    const int row =
        swtCaseInsens->isChecked() ? Items->findIgnoringCase(code) : Items->findExact(code);
    LaunchItem found;
    if (row >= 0)
        found = Items->item(row);
    const RunRequest request{code, AdditParamsEdit->text(), chbUsePredefinedCombs->isChecked(),
                             CloseOnAppRunSwitch->isChecked()};
    const RunDecision decision = decideRun(row >= 0 ? &found : nullptr, request);

    switch (decision.action) {
    case RunDecision::Action::Nothing:
        break;
    case RunDecision::Action::Predefined:
        RunPredefinedCombination(code);
        break;
    case RunDecision::Action::CatalogueItem:
    case RunDecision::Action::TypedFile:
        LaunchFile(decision.file, decision.params);
        break;
    }
    if (decision.beep)
        m_platform.shell.beep();
    if (decision.close)
        closeMainForm();
    if (decision.clearFields) {
        // setText, unlike clear(), also drops the fields' undo history, which
        // would keep every code and parameters launched since the start.
        Combination->setText(QString());
        AdditParamsEdit->setText(QString());
    }
}

int TMainForm::RunPredefinedCombination(const QString &Code)
{
    const int row = findPredefinedCombination(Code);
    if (row < 0)
        return 2;
    LaunchFile(QLatin1String(PredefinedCombinations()[std::size_t(row)].file), QString());
    return 0;
}

void TMainForm::LaunchFile(const QString &File, const QString &Params)
{
    m_platform.shell.open(File, Params, Shell::ShowMode::Normal, this);
}

void TMainForm::btnListPredefinedClick()
{
    m_platform.dialogs.message(this, QStringLiteral("Tavolin"),
                               crLinesForDisplay(PredefinedListText()), Dialogs::Icon::None,
                               {Dialogs::Button::Ok});
}

void TMainForm::ItemsListDblClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    Combination->setText(Items->item(row).LaunchCode);
    btnRunClick();
}

bool TMainForm::FormKeyDown(int &Key, QObject *target)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        btnRunClick();
        return false; // the control gets the Enter as well
    }
    if (Key == Qt::Key_Escape && ExitOnESCSwitch->isChecked()) {
        closeMainForm();
        return false;
    }
    if (target != Combination)
        return false;
    // The layout key step replaces no key code: the field keeps its own
    // keys (arrows, Home, End, Delete) whatever layout is chosen.
    if (!TimeCheckBox->isChecked())
        return false;
    startCountdown();
    return false;
}

void TMainForm::startCountdown()
{
    Timer2->stop();
    CountdownNowMs = m_platform.clock.nowMs();
    const qint32 wait = Countdown::waitMs(SecondToWaitSpin->numberFromText());
    CountdownDeadlineMs = CountdownNowMs + wait;
    // A negative wait shows 0 from the start, like every later refresh.
    SecondsCounter->setValue(Countdown::secondsLeft(CountdownDeadlineMs, CountdownNowMs));
    Timer1->stop();
    // A wait of 0 or below launches nothing by itself; the counter still runs.
    if (Countdown::armsLaunch(wait)) {
        Timer1->setInterval(wait);
        Timer1->start();
    }
    Timer2->start();
}

void TMainForm::Timer1Timer()
{
    btnRunClick();
}

void TMainForm::Timer2Timer()
{
    CountdownNowMs = m_platform.clock.nowMs();
    SecondsCounter->setValue(Countdown::secondsLeft(CountdownDeadlineMs, CountdownNowMs));
}

bool TMainForm::previewKey(QWidget *receiver, QKeyEvent *event)
{
    const int key = event->key();
    // Focus moves belong to the window, not to the preview.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (arrow && qobject_cast<QAbstractButton *>(receiver))
        return false;
    // A focused push button takes a plain Enter as a click on itself.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool plain =
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (enter && plain &&
        (qobject_cast<QPushButton *>(receiver) || qobject_cast<QToolButton *>(receiver))) {
        auto *button = static_cast<QAbstractButton *>(receiver);
        if (button->isEnabled())
            button->click();
        return true;
    }
    int Key = key;
    return FormKeyDown(Key, receiver);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // An ignored key travels up to the parents as the same event; only
        // its first receiver is previewed.
        const bool travelling = event == m_previewedEvent && m_previewedReceiver &&
                                widget != m_previewedReceiver &&
                                widget->isAncestorOf(m_previewedReceiver);
        if (!travelling && widget->window() == this) {
            m_previewedEvent = event;
            m_previewedReceiver = widget;
            if (previewKey(widget, static_cast<QKeyEvent *>(event)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
