#pragma once

#include "ShortCut.h"

#include <QLineEdit>

// Records one key combination pressed in it as a ShortCut value (Windows
// virtual key in the low byte, Shift/Ctrl/Alt flags). While only modifiers are
// held it shows them ("Ctrl+Alt+"); the value changes only when a key other
// than a modifier is pressed. Backspace or Delete alone empties the field.
// Plain Tab and Shift+Tab move the focus on, as in any field; with Ctrl or Alt
// they are recorded. The Windows (Super) key is never part of the value.
class HotKeyCaptureEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HotKeyCaptureEdit(QWidget *parent = nullptr);

    ShortCut value() const { return m_value; }
    // A value set here names no key pressed: nativeKey() is 0 then.
    void setValue(ShortCut value);
    // The window system's own code of the key pressed for the value, 0 when
    // the value was not pressed in the field (or the system gives no code).
    quint32 nativeKey() const { return m_pressedNativeKey; }
    // Names the keys the fixed table does not (punctuation and the like).
    void setKeyNameFunction(KeyNameFn keyName);
    // Gives the virtual key of a key by the window system's code for it, for
    // keys whose Qt key has none here (letters of a Cyrillic layout, say).
    void setNativeKeyFunction(std::function<int(quint32 nativeScanCode)> nativeKey);

Q_SIGNALS:
    void valueChanged(ShortCut value);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showValue();
    void showHeldModifiers(Qt::KeyboardModifiers modifiers);

    ShortCut m_value = 0;
    quint32 m_pressedNativeKey = 0;
    KeyNameFn m_keyName;
    std::function<int(quint32)> m_nativeKey;
};
