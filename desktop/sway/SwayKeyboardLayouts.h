#pragma once

#include "KeyboardLayouts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

class SwayIpc;

// The layouts of sway's keyboards, through its IPC: get_inputs lists them
// once, the input event tells of every change after (a switch, a new keymap,
// a keyboard added or removed), so that what is asked is answered from what
// sway last told, never by waiting for it; `input <keyboard>
// xkb_switch_layout <n>` switches. The handle is the layout's index, the
// name its description as sway gives it ("Russian (phonetic)"). The keyboard
// that speaks for all is the first with named layouts (a virtual keyboard
// that brings its own keymap has none); a switch goes to every keyboard that
// has the layout, as the user's layout keys would.
class SwayKeyboardLayouts final : public KeyboardLayouts
{
    Q_OBJECT
public:
    explicit SwayKeyboardLayouts(std::shared_ptr<SwayIpc> ipc, QObject *parent = nullptr);

    bool isAvailable() const override;
    QList<Entry> installedLayouts() override;
    quint32 currentLayout() override;
    // Asks sway to switch; false when no keyboard has that layout.
    bool activate(quint32 handle) override;
    // The layout in force as sway last told it.
    quint32 lastKnownLayout() const { return m_current; }

    // The XKB layout code ("us", "ru") of a layout's description as sway
    // names it ("English (US)", "Russian"), from the layout registry; empty
    // when unknown.
    static QString layoutCodeOf(const QString &description);

private:
    QJsonObject mainKeyboard() const;
    void setInputs(const QJsonArray &inputs);
    void onInputChanged(const QString &change, const QJsonObject &input);
    // After any change of the inputs: the keyboard that speaks for all, and
    // what changed of its layouts.
    void settle();

    std::shared_ptr<SwayIpc> m_ipc;
    QList<QJsonObject> m_inputs; // as sway last told them
    QString m_keyboard;          // identifier of the keyboard that speaks for all
    QJsonArray m_names;          // its layouts' names
    quint32 m_current = 0;
};
