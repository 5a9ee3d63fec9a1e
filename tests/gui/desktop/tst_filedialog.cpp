// The file field's dialog (Qt's own, through QtDialogs): the applications
// folders of the user and of the system are in its side bar, a desktop entry
// shows by its application's name, and choosing it gives back its file.
#include "qt/EntryNameDelegate.h"
#include "qt/QtDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// QVERIFY2 returns only from this helper: a file that can't be opened marks the running test
// function as failed, but the caller carries on with its next statement. The bytes reach the disk
// when the QFile is closed by its destructor, so the file is complete once the call returns.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// The row of the file in the dialog's list view, once the folder is read.
QModelIndex rowOf(QAbstractItemView *view, const QString &fileName)
{
    // Rows are counted under the view's root index, the folder on show, not under the model's top.
    // The index returned belongs to the view's own model, so it can go straight to the view, its
    // delegate or its selection model. With no match, as while the folder is still being read, it
    // is invalid.
    QAbstractItemModel *model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        if (index.data(QFileSystemModel::FileNameRole).toString() == fileName)
            return index;
    }
    return {};
}

QStringList namesIn(QAbstractItemView *view)
{
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()
                     ->index(row, 0, view->rootIndex())
                     .data(QFileSystemModel::FileNameRole)
                     .toString();
    return names;
}

} // namespace

// The fixture is built once, before the test function runs, since Qt Test calls initTestCase
// first. What the dialog shows is then checked against that folder tree.
class TestFileDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_user = m_dir.path() + u"/data/applications"_s;
        m_system = m_dir.path() + u"/share/applications"_s;
        QVERIFY(QDir().mkpath(m_user));
        QVERIFY(QDir().mkpath(m_system));
        // The data folder "empty" exists but has no "applications" inside, only a similar name, so
        // an entry added without checking the disk would show up in the side bar.
        QVERIFY(QDir().mkpath(m_dir.path() + u"/empty/applications-not"_s));
        // The variables must be set before the dialog is made. With the data home at "/data", the
        // user's applications folder becomes m_user.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + u"/data"_s));
        // A folder without applications stays out of the side bar.
        qputenv("XDG_DATA_DIRS",
                QFile::encodeName(m_dir.path() + u"/share:"_s + m_dir.path() + u"/empty"_s));
        writeFile(m_user + u"/org.example.Editor.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Example Editor\nExec=true %F\n");
        writeFile(m_user + u"/notes.txt"_s, "text\n");
        // What menus leave out, the list leaves out.
        writeFile(m_user + u"/quiet.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Quiet\nExec=true\nNoDisplay=true\n");
        writeFile(m_user + u"/deleted.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Deleted\nExec=true\nHidden=true\n");
        writeFile(m_user + u"/missing.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Missing\nExec=true\n"
                  "TryExec=tavolin-no-such-program\n");
        // Neither a file nor a folder: nothing to start.
        QVERIFY(::mkfifo(QFile::encodeName(m_user + u"/pipe"_s).constData(), 0600) == 0);
        // The link's target is never created. The test expects just two names in the list, so this
        // link, the pipe and the three entries above must all be filtered out.
        QVERIFY(QFile::link(m_dir.path() + u"/no-such-file"_s, m_user + u"/broken"_s));
    }

    void offersApplicationsAndShowsEntriesByName()
    {
        QWidget owner;
        owner.show();
        QtDialogs dialogs;
        QList<QUrl> sidebar;
        // Filled in while the dialog is open and compared after it has closed, because a check
        // that fails inside the lambda leaves only the lambda.
        QString shownEntry, shownNote;
        QStringList listed;
        bool checked = false;
        // Queued before openFileName, which holds this function until the dialog ends; the timer
        // fires in the event loop running meanwhile. The captured locals are therefore still
        // alive.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = owner.findChild<QFileDialog *>();
            if (!dialog)
                return;
            sidebar = dialog->sidebarUrls();
            QAbstractItemView *list = nullptr;
            for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
                if (view->objectName() == "listView"_L1)
                    list = view;
            }
            if (!list)
                return;
            // A failed check below returns from here: the dialog must end all the same.
            const auto endDialog = qScopeGuard([dialog] {
                // The guard also runs after a successful accept, when the dialog is already hidden
                // and must not be rejected.
                if (dialog->isVisible())
                    dialog->reject();
            });
            // QFileSystemModel reads folders in the background, so this keeps processing events
            // until the row appears, for ten seconds at most.
            QTRY_VERIFY2_WITH_TIMEOUT(
                rowOf(list, u"org.example.Editor.desktop"_s).isValid(),
                qPrintable(dialog->directory().path() + u" lists: "_s + namesIn(list).join(u' ')),
                10000);
            listed = namesIn(list);
            // With a different delegate the cast gives null, both texts stay empty and the
            // comparisons at the end fail.
            const auto *delegate = qobject_cast<EntryNameDelegate *>(list->itemDelegate());
            if (delegate) {
                shownEntry = delegate->shownText(rowOf(list, u"org.example.Editor.desktop"_s));
                shownNote = delegate->shownText(rowOf(list, u"notes.txt"_s));
            }
            // Chosen in the list as the user does: a click on the row, then Open.
            const QModelIndex entry = rowOf(list, u"org.example.Editor.desktop"_s);
            list->setCurrentIndex(entry);
            list->selectionModel()->select(entry, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
            checked = true;
            // QFileDialog declares accept as protected, while in QDialog it is public and virtual:
            // the cast makes the call possible and QFileDialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept(); // Open
        });
        const std::optional<QString> chosen =
            dialogs.openFileName(&owner, u"Select application"_s, u"All files (*.*) (*)"_s, m_user);
        // Comes first, so that a lambda that stopped early is reported as such and not as a wrong
        // side bar or list.
        QVERIFY(checked);
        QVERIFY2(sidebar.contains(QUrl::fromLocalFile(m_user)),
                 qPrintable(QUrl::toStringList(sidebar).join(u' ')));
        QVERIFY(sidebar.contains(QUrl::fromLocalFile(m_system)));
        QVERIFY(!sidebar.contains(QUrl::fromLocalFile(m_dir.path() + u"/empty/applications"_s)));
        // Sorting makes the comparison independent of the view's order.
        listed.sort();
        QCOMPARE(listed, (QStringList{u"notes.txt"_s, u"org.example.Editor.desktop"_s}));
        QCOMPARE(shownEntry, u"Example Editor"_s);
        QCOMPARE(shownNote, u"notes.txt"_s);
        QCOMPARE(chosen, std::optional<QString>(m_user + u"/org.example.Editor.desktop"_s));
    }

private:
    // Deletes the whole tree when the test object is destroyed, so it must outlive each use of the
    // paths below.
    QTemporaryDir m_dir;
    QString m_user;
    QString m_system;
};

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
