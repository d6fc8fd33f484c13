#pragma once
// Enter in a dialog's number field confirms the field, not the dialog: the
// field takes its value (its editingFinished and returnPressed signals), and
// the dialog's default button is not pressed, so an operator typing sizes and
// positions with Enter after each keeps the dialog open and the keys typed
// next go on reaching the dialog. Installed once on the application object.

class QApplication;
class QWidget;

namespace VDialogKeys {

void install(QApplication* app);

// A spin box (numbers, dates and times); a line edit with a number validator,
// or with another validator that takes some digit and refuses a letter; the
// line edit inside a spin box.
bool isNumberField(const QWidget* widget);

}  // namespace VDialogKeys
