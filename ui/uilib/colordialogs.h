#pragma once
// Colour and font choice: a button showing an icon from a sprite strip with a
// bar of the chosen colour beneath it, and the toolkit's font and colour
// dialogs with the program's texts, titles and button colours.

#include <QColorDialog>
#include <QFontDialog>
#include <QPixmap>
#include <QPushButton>

namespace VUILIB {

class VColorSelectBtn : public QPushButton
{
    Q_OBJECT

public:
    explicit VColorSelectBtn(QWidget* parent = nullptr);

    // frames > 3: disabled, normal, hover, pressed; otherwise normal, hover, pressed.
    void setImage(const QString& path, int frames);
    void setColor(const QColor& colour);
    QColor color() const { return m_colour; }
    // Fits the normal frame into the button (never enlarged) and centres it.
    void adjustImageRect();
    QRect imageRect() const { return m_imageRect; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_hover;
    QPixmap m_pressed;
    QPixmap m_disabled;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QRect m_imageRect;
    QColor m_colour = Qt::white;
    int m_look = 0;  // 0 normal, 1 hover, 2 pressed
};

class VSubFontDialog : public QFontDialog
{
    Q_OBJECT

public:
    VSubFontDialog();
    ~VSubFontDialog() override;

private:
    void modifyLabel();
    void modifyGroupBox();
    void modifyPushButton();
    void modifyCheckBox();
};

class VSubColorDialog : public QColorDialog
{
    Q_OBJECT

public:
    explicit VSubColorDialog(QWidget* parent = nullptr);
    ~VSubColorDialog() override;

private:
    void modifyBtnName();
    void modifyLabelName();
};

}  // namespace VUILIB
