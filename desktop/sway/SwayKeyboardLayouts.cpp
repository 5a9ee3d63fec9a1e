/*
 * Keeps a local copy of sway's input devices and answers every layout question from it. The
 * constructor subscribes to input events and then requests the device list; the reply fills the
 * copy through setInputs(), and later events patch it through onInputChanged(). Both end in
 * settle(), which picks the keyboard to report on, refreshes the cached names and index, and
 * signals what differs. Switching only sends commands: the cached index moves when sway's event
 * comes back. Descriptions become layout codes through a table built from the XKB registry on
 * first use.
 */
#include "SwayKeyboardLayouts.h"

#include "SwayIpc.h"
#include "xkb/LanguageTag.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>

#include <xkbcommon/xkbregistry.h>

#include <algorithm>
#include <dlfcn.h>
#include <type_traits>

namespace {

QJsonArray layoutNames(const QJsonObject &input)
{
    return input.value(QLatin1String("xkb_layout_names")).toArray();
}

// Only the first name is looked at: an empty list, or one whose first entry is not a string,
// counts as having no named layouts.
bool hasNamedLayouts(const QJsonObject &input)
{
    if (input.value(QLatin1String("type")).toString() != QLatin1String("keyboard"))
        return false;
    const QJsonArray names = layoutNames(input);
    return !names.isEmpty() && names.first().isString();
}

quint32 activeIndex(const QJsonObject &input)
{
    // A missing index reads as 0, so the empty object that mainKeyboard() may return gives layout
    // 0.
    return quint32(input.value(QLatin1String("xkb_active_layout_index")).toInt());
}

QString identifierOf(const QJsonObject &input)
{
    return input.value(QLatin1String("identifier")).toString();
}

// sway's commands take an identifier in quotes; it holds no quote of its own.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).remove(QLatin1Char('"')) + QLatin1Char('"');
}

} // namespace

SwayKeyboardLayouts::SwayKeyboardLayouts(std::shared_ptr<SwayIpc> ipc, QObject *parent)
    : KeyboardLayouts(parent), m_ipc(std::move(ipc))
{
    connect(m_ipc.get(), &SwayIpc::inputChanged, this, &SwayKeyboardLayouts::onInputChanged);
    // Subscribed first: a change made before the list comes is in the list.
    m_ipc->subscribe({QStringLiteral("input")});
    // The reply comes later from the event loop, and the connection is shared, so it may outlive
    // this object; the guard then drops the answer.
    const QPointer<SwayKeyboardLayouts> self(this);
    m_ipc->inputs([self](const QJsonArray &inputs) {
        if (self)
            self->setInputs(inputs);
    });
}

bool SwayKeyboardLayouts::isAvailable() const
{
    return m_ipc->isConnected() && !m_keyboard.isEmpty();
}

QJsonObject SwayKeyboardLayouts::mainKeyboard() const
{
    // The keyboard already chosen is kept while it still has named layouts, so an event from
    // another device does not change which one is reported.
    for (const QJsonObject &input : std::as_const(m_inputs)) {
        if (identifierOf(input) == m_keyboard && hasNamedLayouts(input))
            return input;
    }
    for (const QJsonObject &input : std::as_const(m_inputs)) {
        if (hasNamedLayouts(input))
            return input;
    }
    return {};
}

void SwayKeyboardLayouts::setInputs(const QJsonArray &inputs)
{
    m_inputs.clear();
    for (const QJsonValue &value : inputs)
        m_inputs.append(value.toObject());
    settle();
}

// Without a usable keyboard the identifier and names become empty and the index 0, which makes
// isAvailable() false. Signals go out only after all three members are updated, so a slot that
// reads back sees the new state. A move from index 0 to 1 with the same names emits just
// layoutChanged(0, 1).
void SwayKeyboardLayouts::settle()
{
    const QJsonObject keyboard = mainKeyboard();
    m_keyboard = identifierOf(keyboard);
    const QJsonArray names = layoutNames(keyboard);
    const bool listChanged = names != m_names;
    m_names = names;
    const quint32 from = m_current;
    m_current = activeIndex(keyboard);
    if (listChanged)
        Q_EMIT layoutListChanged();
    if (from != m_current)
        Q_EMIT layoutChanged(from, m_current);
}

QString SwayKeyboardLayouts::layoutCodeOf(const QString &description)
{
    // The registry is read once: it is the system's list of layouts. Its
    // library (with the XML parser it reads with) is loaded for it then,
    // only in the sway sessions that ask, not at every start.
    static const QHash<QString, QString> codes = [] {
        // Whatever this returns is kept for the life of the process, so a failed load is not tried
        // again.
        QHash<QString, QString> byDescription;
        void *library = ::dlopen("libxkbregistry.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return byDescription; // the entries then keep sway's descriptions
        // The pointer's own declared type drives the cast, so each symbol gets the signature from
        // the registry's header without being linked against.
        const auto symbol = [library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(library, name));
            return function != nullptr;
        };
        decltype(&rxkb_context_new) contextNew = nullptr;
        decltype(&rxkb_context_parse_default_ruleset) parseDefault = nullptr;
        decltype(&rxkb_layout_first) first = nullptr;
        decltype(&rxkb_layout_next) next = nullptr;
        decltype(&rxkb_layout_get_description) descriptionOf = nullptr;
        decltype(&rxkb_layout_get_name) nameOf = nullptr;
        decltype(&rxkb_context_unref) contextUnref = nullptr;
        if (!symbol(contextNew, "rxkb_context_new") ||
            !symbol(parseDefault, "rxkb_context_parse_default_ruleset") ||
            !symbol(first, "rxkb_layout_first") || !symbol(next, "rxkb_layout_next") ||
            !symbol(descriptionOf, "rxkb_layout_get_description") ||
            !symbol(nameOf, "rxkb_layout_get_name") || !symbol(contextUnref, "rxkb_context_unref"))
            return byDescription;
        rxkb_context *context = contextNew(RXKB_CONTEXT_NO_FLAGS);
        if (!context)
            return byDescription;
        if (parseDefault(context)) {
            for (rxkb_layout *l = first(context); l; l = next(l)) {
                const QString text = QString::fromUtf8(descriptionOf(l));
                // A variant's description is its own; the code is the layout's.
                if (!byDescription.contains(text))
                    byDescription.insert(text, QString::fromUtf8(nameOf(l)));
            }
        }
        contextUnref(context);
        return byDescription;
    }();
    return codes.value(description);
}

QList<KeyboardLayouts::Entry> SwayKeyboardLayouts::installedLayouts()
{
    QList<Entry> entries;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        const QString description = m_names.at(i).toString();
        const QString code = layoutCodeOf(description);
        // A description without a known code falls back to its first three letters in capitals:
        // "Russian" would show as "RUS".
        entries.append({code.isEmpty() ? description.left(3).toUpper() : xkbLanguageTag(code),
                        quint32(i), description});
    }
    return entries;
}

quint32 SwayKeyboardLayouts::currentLayout()
{
    return m_current;
}

bool SwayKeyboardLayouts::activate(quint32 handle)
{
    // Every keyboard that has the layout, as the user's layout keys would.
    bool switching = false;
    for (const QJsonObject &input : std::as_const(m_inputs)) {
        // The handle is a zero-based index: a keyboard with two layouts accepts 0 and 1 and is
        // skipped for 2.
        if (!hasNamedLayouts(input) || layoutNames(input).size() <= qsizetype(handle))
            continue;
        m_ipc->runCommand(QStringLiteral("input %1 xkb_switch_layout %2")
                              .arg(quoted(identifierOf(input)))
                              .arg(handle));
        switching = true;
    }
    // A failed write drops the connection inside runCommand(), so it is checked after the loop.
    // True means the commands were handed over, not that sway has switched.
    return switching && m_ipc->isConnected();
}

void SwayKeyboardLayouts::onInputChanged(const QString &change, const QJsonObject &input)
{
    const QString identifier = identifierOf(input);
    auto same = std::find_if(m_inputs.begin(), m_inputs.end(), [&](const QJsonObject &known) {
        return identifierOf(known) == identifier;
    });
    if (change == QLatin1String("removed")) {
        if (same != m_inputs.end())
            m_inputs.erase(same);
    } else if (same != m_inputs.end()) {
        *same = input;
    } else {
        // A device not yet known is added whatever the change was, even before the first list
        // arrives; setInputs() then replaces the whole copy.
        m_inputs.append(input);
    }
    settle();
}
