#pragma once

#include "ShortCut.h"

#include <QLineEdit>

// Records one key combination pressed in it as a ShortCut value.
class HotKeyCaptureEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HotKeyCaptureEdit(QWidget *parent = nullptr);

    ShortCut value() const { return m_value; }
    void setValue(ShortCut value);

Q_SIGNALS:
    void valueChanged(ShortCut value);

private:
    ShortCut m_value = 0;
};
