#include "FileNameEdit.h"

#include "Dialogs.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

FileNameEdit::FileNameEdit(Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_dialogs(dialogs), m_edit(new QLineEdit(this)),
      m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    m_button->setText(QStringLiteral("..."));
    m_button->setFixedWidth(20);
    m_button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &FileNameEdit::browse);
    connect(m_edit, &QLineEdit::textChanged, this, &FileNameEdit::textChanged);
}

QString FileNameEdit::text() const
{
    return m_edit->text();
}
void FileNameEdit::setText(const QString &text)
{
    m_edit->setText(text);
}

QString FileNameEdit::quotedPath(const QString &path)
{
    if (path.contains(QLatin1Char(' ')) && !path.startsWith(QLatin1Char('"')))
        return QLatin1Char('"') + path + QLatin1Char('"');
    return path;
}

void FileNameEdit::browse()
{
    QString current = m_edit->text();
    if (current.size() >= 2 && current.startsWith(QLatin1Char('"')) &&
        current.endsWith(QLatin1Char('"')))
        current = current.mid(1, current.size() - 2);
    const QString startDir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    if (auto chosen = m_dialogs.openFileName(window(), m_title, m_filter, startDir)) {
        m_edit->setText(quotedPath(*chosen));
        Q_EMIT fileChosen(*chosen);
    }
}
