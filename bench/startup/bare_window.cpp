// The reference for the start-up bench: a bare Qt Widgets window of about the launcher's
// size and widget count. Enter in its first field starts the typed program, detached.
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    // The application object has to exist before the first widget, and being declared before the
    // window it is also destroyed after it.
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    auto *layout = new QVBoxLayout(&window);
    // Made without a parent: adding it to the layout hands it to the window, as happens to the
    // other widgets here, so the window's destructor on the stack frees them all.
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs);

    auto *run = new QWidget;
    auto *runLayout = new QVBoxLayout(run);
    auto *group = new QGroupBox(QStringLiteral("Run application"));
    auto *row = new QHBoxLayout(group);
    auto *code = new QLineEdit;
    row->addWidget(code);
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
    // Four fields and then four buttons share one row, eight widgets side by side.
    for (int i = 0; i < 4; ++i)
        editor->addWidget(new QLineEdit);
    for (const char *text : {"Add", "Change", "Update", "Stop"})
        editor->addWidget(new QPushButton(QString::fromLatin1(text)));
    runLayout->addLayout(editor);
    tabs->addTab(run, QStringLiteral("Run applications"));

    auto *options = new QWidget;
    auto *optionsLayout = new QVBoxLayout(options);
    // The labels count from 1: i = 0 gives "Option 1" and i = 11 gives "Option 12".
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

    // The whole text is taken as the program's path with an empty argument list, so "/bin/ls -l"
    // would be looked up as one name, not split at the space.
    QObject::connect(code, &QLineEdit::returnPressed, code,
                     [code] { QProcess::startDetached(code->text(), {}); });
    window.setFixedSize(378, 409);
    window.show();
    // The bench types without clicking first, so the keys must land in this field, on the page
    // shown first.
    code->setFocus();
    return app.exec();
}
