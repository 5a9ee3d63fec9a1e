#include "Icons.h"

#include <QPixmap>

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

QPixmap picture(const QString &name)
{
    registerIconResources();
    return QPixmap(QStringLiteral(":/icons/") + name + QStringLiteral(".xpm"));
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
