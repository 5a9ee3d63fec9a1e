#include "HotKeyCaptureEdit.h"

HotKeyCaptureEdit::HotKeyCaptureEdit(QWidget *parent) : QLineEdit(parent) { setReadOnly(true); }

void HotKeyCaptureEdit::setValue(ShortCut value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}
