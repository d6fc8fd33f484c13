#pragma once
// What the pages of the global settings dialog share in their look: the
// framed group box and the settings-panel check box.

#include <QString>

class QGroupBox;
class QWidget;
namespace VUILIB {
class VToolButton;
}

namespace SettingsPageLook {

// A group box with a 1-pixel grey border, square corners and its title at the
// top left, white and bold.
QGroupBox* groupBox(const QString& title, QWidget* parent);
// Fills a page with one such group box at its top (named "groupBox") and returns it.
QGroupBox* pageGroup(const QString& title, QWidget* page);
// A tool button made a check box from the settings-panel pictures (shared by
// every such box); its text is its label.
VUILIB::VToolButton* checkBox(const QString& text, QWidget* parent);

}  // namespace SettingsPageLook
