/*
 * Builds a small dialog from child widgets at fixed pixel places and decides where it appears and
 * which keys it answers. The constructor makes the widgets and connects the clicks; the two link
 * handlers pass their address to the Shell, which is held by reference and so must outlive the
 * dialog. Showing and hiding go through setVisible, where m_shownBefore and m_lastPos carry the
 * position from one showing to the next.
 */
#include "AboutUnit.h"

#include "Addresses.h"
#include "Icons.h"
#include "LinkLabel.h"
#include "Shell.h"
#include "WindowFont.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// Hands the pointer back in its own type, so that a widget can be made, named and stored in one
// statement without a cast.
template<typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

namespace {

// A link keeps its place and size, and grows about its centre when the
// font's bold text is wider than the place.
void placeLink(QLabel *link, int x, int y, int width)
{
    // For x 117, width 77 and a text needing 91 pixels, the link becomes 91 wide and starts at 117
    // + 38 - 45 = 110, so its middle stays near 155.
    const int needed = link->fontMetrics().horizontalAdvance(link->text()) + 2;
    const int w = std::max(width, needed);
    link->setGeometry(x + width / 2 - w / 2, y, w, 13);
}

} // namespace

TAboutBox::TAboutBox(Shell &shell, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_shell(shell)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(ClientWidth, ClientHeight);
    setSizeGripEnabled(false);
    // Must come before the labels are made: adjustSize and sizeHint below measure the texts in the
    // font inherited from the dialog.
    setFont(windowFont(font()));

    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setGeometry(8, 8, 281, 161);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(1);

    ProgramIcon = named(new QLabel(Panel1), "ProgramIcon");
    ProgramIcon->setGeometry(27, 21, 32, 32);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(Icons::program().pixmap(32, 32));

    ProductName = named(new QLabel(QStringLiteral("Tavolin-ner"), Panel1), "ProductName");
    ProductName->move(88, 16);
    ProductName->adjustSize();
    Version = named(new QLabel(QStringLiteral("Version 2.5"), Panel1), "Version");
    Version->move(88, 40);
    Version->adjustSize();
    Copyright =
        named(new QLabel(QStringLiteral("Copyright \u00a9 2026 Tavolin developers"), Panel1),
              "Copyright");
    Copyright->setGeometry(8, 80, 217, Copyright->sizeHint().height());
    Comments =
        named(new QLabel(QStringLiteral("Made to make launching applications easy.\n"
                                        "Offered without any warranty; use it at your own risk.\n"
                                        "Free to use."),
                         Panel1),
              "Comments");
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setGeometry(9, 102, 252, 52);

    // The links are children of the dialog, not of Panel1, so they use the dialog's coordinates:
    // the panel ends at 8 + 161 = 169 and the first link starts at 172.
    Label1 = named(new LinkLabel(QStringLiteral("Autor's e-mail"), this, true), "Label1");
    placeLink(Label1, 117, 172, 77);
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = named(new LinkLabel(QStringLiteral("Autor's home-page"), this, true), "Label2");
    placeLink(Label2, 104, 190, 106);
    Label2->setAlignment(Qt::AlignCenter);

    OKButton = named(new QPushButton(QStringLiteral("OK"), this), "OKButton");
    OKButton->setGeometry(111, 210, 75, 25);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);

    connect(Label1, &LinkLabel::clicked, this, &TAboutBox::Label1Click);
    connect(Label2, &LinkLabel::clicked, this, &TAboutBox::Label2Click);
    // accept only hides the dialog, through setVisible(false), so the position is stored on this
    // way out too.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    OKButton->setFocus();
}

void TAboutBox::Label1Click()
{
    m_shell.open(QStringLiteral("mailto:") + QLatin1String(AuthorEmailAddress), QString(),
                 Shell::ShowMode::Hidden, this);
}

void TAboutBox::Label2Click()
{
    m_shell.open(QLatin1String(AuthorHomePageUrl), QString(), Shell::ShowMode::Hidden, this);
}

void TAboutBox::setVisible(bool visible)
{
    // Testing the present state as well lets only a real change through: showing a visible box
    // again does not move it.
    if (visible && !isVisible()) {
        // The first showing is centred on the screen, later ones come back
        // where the box was left (a move keeps the dialog from re-centring
        // itself over its parent).
        if (!m_shownBefore) {
            QScreen *screen = QGuiApplication::primaryScreen();
            if (screen) {
                const QRect area = screen->availableGeometry();
                // On an area of 1920 by 1040 at the origin this gives 811 and 402. The lower bound
                // of 0 keeps the top left corner inside an area smaller than the box.
                move(area.x() + std::max(0, (area.width() - width()) / 2),
                     area.y() + std::max(0, (area.height() - height()) / 2));
            }
            m_shownBefore = true;
        } else {
            move(m_lastPos);
        }
    } else if (!visible && isVisible()) {
        // Read before the base class hides the window; pos() and move() both count the window
        // frame, so the box does not creep between showings.
        m_lastPos = pos();
    }
    QDialog::setVisible(visible);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // The box has no cancel button, so Esc closes nothing: only "OK", the
    // title bar's close button and Alt+F4 do.
    if (event->matches(QKeySequence::Cancel)) {
        // QDialog's own handler would answer this key with reject(), which hides the box.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
