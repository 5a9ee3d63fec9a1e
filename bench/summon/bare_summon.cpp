// The reference for the summon bench: a bare Qt Widgets window of about the
// launcher's widget count that a session-bus call opens (shown, raised,
// activated, the focus in its first field) and Esc hides, as the launcher's
// own bus call and Esc do. Nothing else.
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

class Bare : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavolin.BenchBare")
public:
    Bare()
    {
        setWindowTitle(QStringLiteral("Bare"));
        setFixedSize(378, 409);
        auto *layout = new QVBoxLayout(this);
        auto *tabs = new QTabWidget;
        layout->addWidget(tabs);
        auto *run = new QWidget;
        auto *runLayout = new QVBoxLayout(run);
        m_code = new QLineEdit;
        runLayout->addWidget(m_code);
        runLayout->addWidget(new QPushButton(QStringLiteral("Run")));
        auto *list = new QTreeWidget;
        list->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Caption")});
        runLayout->addWidget(list);
        for (int i = 0; i < 8; ++i)
            runLayout->addWidget(new QLineEdit);
        tabs->addTab(run, QStringLiteral("Run applications"));
        auto *options = new QWidget;
        auto *optionsLayout = new QVBoxLayout(options);
        for (int i = 0; i < 14; ++i)
            optionsLayout->addWidget(new QCheckBox(QStringLiteral("Option %1").arg(i + 1)));
        tabs->addTab(options, QStringLiteral("Options"));
        layout->addWidget(new QLabel(QStringLiteral("Home page")));
    }

public Q_SLOTS:
    Q_SCRIPTABLE void Open()
    {
        show();
        raise();
        activateWindow();
        m_code->setFocus();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            hide();
        else
            QWidget::keyPressEvent(event);
    }

private:
    QLineEdit *m_code = nullptr;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setDesktopFileName(QStringLiteral("bare"));
    Bare bare;
    bare.winId(); // made, not mapped, as the launcher's hidden start leaves its window
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.registerObject(QStringLiteral("/org/tavolin/BenchBare"), &bare,
                       QDBusConnection::ExportScriptableSlots);
    bus.registerService(QStringLiteral("org.tavolin.BenchBare"));
    return app.exec();
}

#include "bare_summon.moc"
