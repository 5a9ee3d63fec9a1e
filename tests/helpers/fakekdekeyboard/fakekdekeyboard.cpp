// KDE Plasma's keyboard layout service as a test needs it: it owns
// org.kde.keyboard and serves org.kde.KeyboardLayouts at /Layouts as Plasma
// does (the layouts are its arguments, XKB codes: "us ru de"), switching
// layouts when asked and saying so with layoutChanged. The test plays the
// user with the service's own switchToNextLayout, and changes the list with
//
//   org.tavolin.test.FakeKeyboard at /control
//     SetLayouts(as codes)   replaces the list (layoutListChanged), layout 0
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QObject>
#include <QStringList>

#include <cstdio>

struct LayoutNames
{
    QString shortName;
    QString displayName;
    QString longName;
};
Q_DECLARE_METATYPE(LayoutNames)

QDBusArgument &operator<<(QDBusArgument &argument, const LayoutNames &names)
{
    argument.beginStructure();
    argument << names.shortName << names.displayName << names.longName;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, LayoutNames &names)
{
    argument.beginStructure();
    argument >> names.shortName >> names.displayName >> names.longName;
    argument.endStructure();
    return argument;
}

class Layouts : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KeyboardLayouts")
public:
    QStringList codes;
    uint current = 0;

    void setCurrent(uint index)
    {
        if (index == current)
            return;
        current = index;
        Q_EMIT layoutChanged(index);
    }

public Q_SLOTS:
    void switchToNextLayout()
    {
        if (!codes.isEmpty())
            setCurrent((current + 1) % uint(codes.size()));
    }
    void switchToPreviousLayout()
    {
        if (!codes.isEmpty())
            setCurrent((current + uint(codes.size()) - 1) % uint(codes.size()));
    }
    bool setLayout(uint index)
    {
        if (index >= uint(codes.size()))
            return false;
        setCurrent(index);
        return true;
    }
    uint getLayout() const { return current; }
    QList<LayoutNames> getLayoutsList() const
    {
        QList<LayoutNames> list;
        for (const QString &code : codes)
            list.append({code, QString(), QStringLiteral("Layout ") + code});
        return list;
    }

Q_SIGNALS:
    void layoutChanged(uint index);
    void layoutListChanged();
};

class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavolin.test.FakeKeyboard")
public:
    explicit Control(Layouts &layouts) : m_layouts(layouts) {}
public Q_SLOTS:
    void SetLayouts(const QStringList &codes)
    {
        m_layouts.codes = codes;
        m_layouts.current = 0;
        Q_EMIT m_layouts.layoutListChanged();
    }

private:
    Layouts &m_layouts;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<LayoutNames>();
    qDBusRegisterMetaType<QList<LayoutNames>>();
    Layouts layouts;
    layouts.codes = app.arguments().mid(1);
    Control control(layouts);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    if (!bus.registerObject(QStringLiteral("/Layouts"), &layouts, all) ||
        !bus.registerObject(QStringLiteral("/control"), &control, all) ||
        !bus.registerService(QStringLiteral("org.kde.keyboard"))) {
        std::fputs("fakekdekeyboard: cannot take the bus name\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "fakekdekeyboard.moc"
