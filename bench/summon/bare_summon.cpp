// The reference for the summon bench: the start-up bench's bare Qt Widgets
// window (about the launcher's size and widget count), which a session-bus
// call opens (shown, raised, activated, the focus in its first field) and Esc
// hides, as the launcher's own bus call and Esc do. Nothing else.
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
        // The same widgets as the start-up bench's bare window.
        setWindowTitle(QStringLiteral("Bare"));
        auto *layout = new QVBoxLayout(this);
        auto *tabs = new QTabWidget;
        layout->addWidget(tabs);
        auto *run = new QWidget;
        auto *runLayout = new QVBoxLayout(run);
        auto *group = new QGroupBox(QStringLiteral("Run application"));
        auto *row = new QHBoxLayout(group);
        m_code = new QLineEdit;
        row->addWidget(m_code);
        row->addWidget(new QPushButton(QStringLiteral("Run")));
        row->addWidget(new QLineEdit);
        row->addWidget(new QLineEdit);
        runLayout->addWidget(group);
        runLayout->addWidget(new QLabel(QStringLiteral("Applications:")));
        auto *list = new QTreeWidget;
        list->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Caption"),
                               QStringLiteral("File"), QStringLiteral("Parameters")});
        runLayout->addWidget(list);
        auto *editor = new QHBoxLayout;
        for (int i = 0; i < 4; ++i)
            editor->addWidget(new QLineEdit);
        for (const char *text : {"Add", "Change", "Update", "Stop"})
            editor->addWidget(new QPushButton(QString::fromLatin1(text)));
        runLayout->addLayout(editor);
        tabs->addTab(run, QStringLiteral("Run applications"));
        auto *options = new QWidget;
        auto *optionsLayout = new QVBoxLayout(options);
        for (int i = 0; i < 12; ++i)
            optionsLayout->addWidget(new QCheckBox(QStringLiteral("Option %1").arg(i + 1)));
        optionsLayout->addWidget(new QDoubleSpinBox);
        optionsLayout->addWidget(new QListWidget);
        tabs->addTab(options, QStringLiteral("Options"));
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(new QPushButton(QStringLiteral("About...")));
        bottom->addWidget(new QLabel(QStringLiteral("Home page")));
        bottom->addWidget(new QPushButton(QStringLiteral("Exit")));
        layout->addLayout(bottom);
        setFixedSize(378, 409);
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
