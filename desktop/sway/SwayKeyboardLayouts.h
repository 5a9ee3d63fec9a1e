#pragma once

#include "KeyboardLayouts.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

class SwayIpc;

// The layouts of sway's keyboards, through its IPC: get_inputs lists them,
// `input <keyboard> xkb_switch_layout <n>` switches, the input event tells of
// every switch. The handle is the layout's index. The keyboard that speaks
// for all is the first with named layouts (a virtual keyboard that brings
// its own keymap has none); a switch goes to every keyboard that has the
// layout, as the user's layout keys would.
class SwayKeyboardLayouts final : public KeyboardLayouts
{
    Q_OBJECT
public:
    explicit SwayKeyboardLayouts(std::shared_ptr<SwayIpc> ipc, QObject *parent = nullptr);

    bool isAvailable() const override;
    QList<Entry> installedLayouts() override;
    quint32 currentLayout() override;
    bool activate(quint32 handle) override;
    // The layout in force as sway last told it, without asking again.
    quint32 lastKnownLayout() const { return m_current; }

    // The XKB layout code ("us", "ru") of a layout's description as sway
    // names it ("English (US)", "Russian"), from the layout registry; empty
    // when unknown.
    static QString layoutCodeOf(const QString &description);

private:
    QJsonObject mainKeyboard();
    void onInputChanged(const QString &change, const QJsonObject &input);

    std::shared_ptr<SwayIpc> m_ipc;
    QString m_keyboard; // identifier of the keyboard that speaks for all
    quint32 m_current = 0;
};
