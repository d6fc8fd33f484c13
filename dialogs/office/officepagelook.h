#pragma once
// The look the office settings pages share: their check boxes and radio
// buttons are the settings panels' tool buttons.

class QString;
class QWidget;
namespace VUILIB {
class VToolButton;
}

// A checkable tool button with the settings check-box look, or the radio look
// when radio is set, named for tests and the style sheets.
VUILIB::VToolButton* officeLookButton(QWidget* parent, const QString& text, const char* name, bool radio,
                                      int minimumWidth);
