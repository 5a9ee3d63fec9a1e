/*
 * Turns key events into one stored ShortCut, keeping the shown text apart from it. Held modifiers
 * change only the text, while a completed key goes through setValue, which stores, redraws and
 * signals. The event override sees keys first, claiming those that could act as shortcuts, and
 * losing the focus brings the stored value's text back.
 */
#include "HotKeyCaptureEdit.h"

#include "VirtualKeys.h"

#include <QKeyEvent>

namespace {

// Meta and keypad bits are dropped, so Meta+Delete yields 0 here and empties the field just as
// Delete alone does.
ShortCut flagsOf(Qt::KeyboardModifiers modifiers)
{
    ShortCut flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShortCutFlag::Shift;
    if (modifiers & Qt::ControlModifier)
        flags |= ShortCutFlag::Ctrl;
    if (modifiers & Qt::AltModifier)
        flags |= ShortCutFlag::Alt;
    return flags;
}

} // namespace

HotKeyCaptureEdit::HotKeyCaptureEdit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    // No text menu: a right click would otherwise offer to edit the text.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void HotKeyCaptureEdit::setValue(ShortCut value)
{
    const bool changed = m_value != value;
    m_value = value;
    m_pressedNativeKey = 0;
    showValue();
    // Setting the same value again redraws the text but sends no signal.
    if (changed)
        Q_EMIT valueChanged(value);
}

void HotKeyCaptureEdit::setKeyNameFunction(KeyNameFn keyName)
{
    m_keyName = std::move(keyName);
    showValue();
}

void HotKeyCaptureEdit::setNativeKeyFunction(std::function<int(quint32)> nativeKey)
{
    m_nativeKey = std::move(nativeKey);
}

void HotKeyCaptureEdit::showValue()
{
    setText(FormatShortCutText(m_value, m_keyName));
}

// The names come in a fixed order, whatever order the keys went down in. With none of the three
// held, the stored value is shown again.
void HotKeyCaptureEdit::showHeldModifiers(Qt::KeyboardModifiers modifiers)
{
    const ShortCut flags = flagsOf(modifiers);
    QString text;
    if (flags & ShortCutFlag::Shift)
        text += QStringLiteral("Shift+");
    if (flags & ShortCutFlag::Ctrl)
        text += QStringLiteral("Ctrl+");
    if (flags & ShortCutFlag::Alt)
        text += QStringLiteral("Alt+");
    if (text.isEmpty())
        showValue();
    else
        setText(text);
}

bool HotKeyCaptureEdit::event(QEvent *event)
{
    // Keys that would be shortcuts elsewhere (Alt+letter, Ctrl+C ...) are
    // this field's to record while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool focusMove = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (!focusMove) {
            // Accepting the override makes Qt deliver the key as an ordinary key press instead of
            // triggering a shortcut.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Tab with Ctrl or Alt goes straight to recording; plain Tab and Shift+Tab fall
            // through to the base class, which moves the focus.
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void HotKeyCaptureEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (IsQtModifierKey(key)) {
        // The window system may not count the pressed modifier as held yet.
        Qt::KeyboardModifiers held = modifiers;
        if (key == Qt::Key_Shift)
            held |= Qt::ShiftModifier;
        else if (key == Qt::Key_Control)
            held |= Qt::ControlModifier;
        else if (key == Qt::Key_Alt)
            held |= Qt::AltModifier;
        showHeldModifiers(held);
        event->accept();
        return;
    }
    const ShortCut flags = flagsOf(modifiers);
    // Only without modifiers do these keys clear; Ctrl+Delete is recorded like other combinations.
    if (flags == 0 && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        setValue(0);
        event->accept();
        return;
    }
    int vk = QtKeyToVirtualKey(key, modifiers.testFlag(Qt::KeypadModifier));
    // The native lookup is optional and is asked only when the Qt key gave no virtual key.
    if (vk == 0 && m_nativeKey)
        vk = m_nativeKey(event->nativeScanCode());
    if (vk == 0) {
        // A key with no virtual key leaves the value alone and may pass on to the parent widget.
        event->ignore();
        return;
    }
    setValue(ShortCut(vk | flags));
    // Must follow setValue, which resets this code to 0.
    m_pressedNativeKey = event->nativeScanCode();
    event->accept();
}

void HotKeyCaptureEdit::keyReleaseEvent(QKeyEvent *event)
{
    // Releasing a modifier without a key leaves what the field held.
    // The window system may still count the released modifier as held.
    if (IsQtModifierKey(event->key())) {
        Qt::KeyboardModifiers held = event->modifiers();
        if (event->key() == Qt::Key_Shift)
            held &= ~Qt::ShiftModifier;
        else if (event->key() == Qt::Key_Control)
            held &= ~Qt::ControlModifier;
        else if (event->key() == Qt::Key_Alt)
            held &= ~Qt::AltModifier;
        // With Ctrl and Alt held, releasing Alt shows "Ctrl+", and releasing Ctrl then shows the
        // stored value.
        showHeldModifiers(held);
    }
    event->accept();
}

void HotKeyCaptureEdit::focusOutEvent(QFocusEvent *event)
{
    // A modifier released after the focus has gone is not reported here, so its "Ctrl+" would
    // otherwise stay on display.
    showValue();
    QLineEdit::focusOutEvent(event);
}
