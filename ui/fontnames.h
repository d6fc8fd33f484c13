#pragma once
// Font families as the program draws them and as the operator reads them. A
// family that projects and media records name (the fonts of the system the
// shows were made on, 微软雅黑 say) is drawn with the installed family the
// program's font aliases map it to (platform/fontaliases.h); the font boxes
// and the font picker show that family, and name both where they differ.

#include <QFont>
#include <QFontComboBox>
#include <QString>

// Whether the family is one of the installed ones.
bool isInstalledFontFamily(const QString& family);
// The installed family the program draws the family with: the family itself
// when it is installed.
QString installedFontFamily(const QString& family);
// The font with the installed family it is drawn with (what a font picker is
// given to start from).
QFont installedFont(const QFont& font);
// "微软雅黑（Noto Sans CJK SC）" for a family drawn with another installed
// family; the family alone when it is installed.
QString shownFontFamily(const QString& family);

// A font box as narrow as the dialogs' rows: the family it shows is cut with
// "…" to its width (not at whatever letter the edge falls on), and its whole
// name is the box's tip.
class VFontComboBox : public QFontComboBox
{
    Q_OBJECT
public:
    explicit VFontComboBox(QWidget* parent = nullptr);
    // The family as the box shows it, cut to the room its field has.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
