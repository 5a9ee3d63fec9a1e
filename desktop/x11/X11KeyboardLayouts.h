#pragma once

#include "KeyboardLayouts.h"

class X11Keyboard;

// The XKB groups of the keyboard as layouts: the handle is the group index,
// the name the group's layout and variant; activating one locks that group
// (for the whole display, as X has it).
class X11KeyboardLayouts final : public KeyboardLayouts
{
    Q_OBJECT
public:
    explicit X11KeyboardLayouts(X11Keyboard &keyboard, QObject *parent = nullptr);

    bool isAvailable() const override;
    QList<Entry> installedLayouts() override;
    quint32 currentLayout() override;
    bool activate(quint32 handle) override;

    // The three-letter language tag shown for an XKB layout code.
    static QString languageTag(const QString &layoutCode);

private:
    X11Keyboard &m_keyboard;
};
