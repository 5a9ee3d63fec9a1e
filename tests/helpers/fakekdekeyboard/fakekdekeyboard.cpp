// KDE Plasma's keyboard layout service as a test needs it: it owns
// org.kde.keyboard and serves org.kde.KeyboardLayouts at /Layouts (the
// layouts are its arguments, XKB codes: "us ru de"), switching layouts when
// asked and saying so with layoutChanged. Its interface is read from the XML
// KWin publishes (org.kde.KeyboardLayouts.xml), and a call is answered only
// with the signature described there, as KWin does. The test plays the user
// with the service's own switchToNextLayout, and changes the list with
//
//   org.tavolin.test.FakeKeyboard at /control
//     SetLayouts(as codes)   replaces the list (layoutListChanged), layout 0
#include "DescribedObject.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

const QString Interface = QStringLiteral("org.kde.KeyboardLayouts");
const QString Path = QStringLiteral("/Layouts");

// One element of getLayoutsList's a(sss): short name, display name, long name.
struct Names
{
    QString shortName;
    QString displayName;
    QString longName;
};

} // namespace

Q_DECLARE_METATYPE(Names)

QDBusArgument &operator<<(QDBusArgument &argument, const Names &names)
{
    argument.beginStructure();
    argument << names.shortName << names.displayName << names.longName;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Names &names)
{
    argument.beginStructure();
    argument >> names.shortName >> names.displayName >> names.longName;
    argument.endStructure();
    return argument;
}

class Layouts
{
public:
    explicit Layouts(DescribedObject &object) : m_object(object)
    {
        using Answer = DescribedObject::Answer;
        const auto serve = [&](const char *method, DescribedObject::Handler handler) {
            if (!m_object.handle(Interface, QString::fromLatin1(method), std::move(handler))) {
                std::fprintf(stderr, "fakekdekeyboard: %s is not described\n", method);
                std::exit(1);
            }
        };
        serve("switchToNextLayout", [this](const QDBusMessage &) {
            if (!codes.isEmpty())
                setCurrent((current + 1) % uint(codes.size()));
            return Answer{};
        });
        serve("switchToPreviousLayout", [this](const QDBusMessage &) {
            if (!codes.isEmpty())
                setCurrent((current + uint(codes.size()) - 1) % uint(codes.size()));
            return Answer{};
        });
        serve("setLayout", [this](const QDBusMessage &call) {
            const uint index = call.arguments().value(0).toUInt();
            const bool valid = index < uint(codes.size());
            if (valid)
                setCurrent(index);
            return Answer{{valid}};
        });
        serve("getLayout", [this](const QDBusMessage &) { return Answer{{current}}; });
        serve("getLayoutsList", [this](const QDBusMessage &) {
            QList<Names> list;
            for (const QString &code : codes)
                list.append({code, QString(), QStringLiteral("Layout ") + code});
            return Answer{{QVariant::fromValue(list)}};
        });
    }

    void setLayouts(const QStringList &list)
    {
        codes = list;
        current = 0;
        m_object.emitSignal(Path, Interface, QStringLiteral("layoutListChanged"), {});
    }

    QStringList codes;
    uint current = 0;

private:
    void setCurrent(uint index)
    {
        if (index == current)
            return;
        current = index;
        m_object.emitSignal(Path, Interface, QStringLiteral("layoutChanged"), {index});
    }

    DescribedObject &m_object;
};

class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavolin.test.FakeKeyboard")
public:
    explicit Control(Layouts &layouts) : m_layouts(layouts) {}
public Q_SLOTS:
    void SetLayouts(const QStringList &codes) { m_layouts.setLayouts(codes); }

private:
    Layouts &m_layouts;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Names>();
    qDBusRegisterMetaType<QList<Names>>();
    const QString xml = DescribedObject::readXml(QStringLiteral(TAVOLIN_KEYBOARDLAYOUTS_XML));
    if (xml.isEmpty()) {
        std::fputs("fakekdekeyboard: cannot read the interface's XML\n", stderr);
        return 1;
    }
    DescribedObject object(xml, {Interface});
    Layouts layouts(object);
    layouts.codes = app.arguments().mid(1);
    Control control(layouts);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(Path, &object) ||
        !bus.registerObject(QStringLiteral("/control"), &control,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.kde.keyboard"))) {
        std::fputs("fakekdekeyboard: cannot take the bus name\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "fakekdekeyboard.moc"
