/*
 * Makes a single tool button in the radio or check-box look for the settings pages; the parent
 * owns it, and grouping and checked state are left to the caller.
 */
#include "dialogs/office/officepagelook.h"

#include "ui/uilib/toolbutton.h"

VUILIB::VToolButton* officeLookButton(QWidget* parent, const QString& text, const char* name, bool radio,
                                      int minimumWidth)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    if (radio)
        button->setCheckBoxR();
    else
        button->setCheckBoxD();
    button->setMinimumSize(minimumWidth, 22);
    return button;
}
