#include "Icons.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <vector>

// The resources live in a static library, whose registration the linker would drop
// unless something refers to it.
static void registerIconResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace Icons {
namespace {

// The pictures are XPM text. Read through QImageReader, the first one would
// wait for every image format plugin to be looked at, on the start's path;
// their strings go straight to QImage instead.
QPixmap picture(const QString &name)
{
    registerIconResources();
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".xpm"));
    if (!file.open(QIODevice::ReadOnly))
        return QPixmap();
    QByteArray text = file.readAll();
    char *data = text.data();
    // Each quoted string is one line of the picture; none holds a quote.
    std::vector<const char *> lines;
    char *open = nullptr;
    for (char *c = data; c != data + text.size(); ++c) {
        if (*c != '"')
            continue;
        if (!open) {
            open = c + 1;
        } else {
            *c = '\0';
            lines.push_back(open);
            open = nullptr;
        }
    }
    // QImage reads as many lines as the first one announces: the values, the
    // colours, then the rows.
    int width = 0, height = 0, colours = 0;
    if (lines.empty() || std::sscanf(lines.front(), "%d %d %d", &width, &height, &colours) != 3 ||
        width <= 0 || height <= 0 || colours <= 0 ||
        lines.size() < size_t(1) + size_t(colours) + size_t(height))
        return QPixmap();
    return QPixmap::fromImage(QImage(lines.data()));
}

QIcon button(const QString &name)
{
    QIcon icon;
    icon.addPixmap(picture(name), QIcon::Normal);
    icon.addPixmap(picture(name + QStringLiteral("-disabled")), QIcon::Disabled);
    return icon;
}

} // namespace

QIcon program()
{
    return QIcon(picture(QStringLiteral("tavolin")));
}
QIcon folder()
{
    return button(QStringLiteral("folder"));
}
QIcon apply()
{
    return button(QStringLiteral("apply"));
}
QIcon keyboard()
{
    return button(QStringLiteral("keyboard"));
}
} // namespace Icons
