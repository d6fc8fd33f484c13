#pragma once
// The push button of the whole user interface. It draws nothing of the
// platform style: its look comes from up to two installed painter functions
// (a modifier painter drawn first, then the main painter). The setters build
// main painters from sprite strips: images holding four frames of equal width
// side by side, left to right disabled, normal, hover, pressed. The static
// drawing functions are also called from other widgets' paint code.

#include <QImage>
#include <QPushButton>
#include <QRectF>

#include <functional>

class QPainter;

namespace VUILIB {

// Registers the widget library's resource bundle.
void init();

class VToolButton : public QPushButton
{
    Q_OBJECT

public:
    enum StateBit { Disabled = 1, Checked = 2, Hovered = 4, Down = 8, Focus = 16 };

    struct ToolOption
    {
        int state = 0;
        QString text;
        VToolButton* button = nullptr;
    };

    using ButtonPainter = std::function<void(QPainter&, int state)>;
    using IconPainter = std::function<void(QPainter&, const QRectF& target, const QImage& strip, const QRectF& source)>;
    using TextPainter = std::function<void(QPainter&, const QString& text)>;
    using OptionPainter = std::function<void(QPainter&, const ToolOption&)>;

    explicit VToolButton(QWidget* parent = nullptr);
    ~VToolButton() override;

    int state() const;

    void setPainter(ButtonPainter painter);
    void setPainterModify(ButtonPainter painter);
    void setOptionPainter(OptionPainter painter);

    void setImage(const QImage& strip);
    void setImage(const QString& path);
    void setImage(const QImage& unchecked, const QImage& checked);
    void setImage(const QString& unchecked, const QString& checked);
    void setImage1(const QImage& image);
    void setImage1(const QString& path);
    void setIconButton(const QImage& strip);
    void setCheckBox(const QImage& unchecked, const QImage& checked);
    void setCheckBoxD();
    void setCheckBoxR();
    void setMenuButton(const QImage& strip);
    void setColor(const QColor& colour);
    void setAddResource(const QImage& strip);
    void setTextImage(const QImage& strip, IconPainter iconPainter, TextPainter textPainter);
    void setTextImage(const QImage& unchecked, const QImage& checked, IconPainter iconPainter,
                      TextPainter textPainter);

    static void paintIcon(QPainter& painter, int state, const QRectF& target, const QImage& strip,
                          const IconPainter& iconPainter);
    static void paintIcon3(QPainter& painter, int state, const QRect& target, const QImage& strip, int border);
    static void paintIcon9(QPainter& painter, int state, const QRectF& target, const QImage& strip, int borderX,
                           int borderY);
    static IconPainter iconPainter3(int border);
    static IconPainter iconPainter9(int borderX, int borderY);
    static void paintText(QPainter& painter, int state, const QString& text, const TextPainter& textPainter);
    static void paintIconTextLR(QPainter& painter, int state, const QImage& strip, const QString& text);
    static void paintDlgButton(QPainter& painter, int state, const QRectF& rect, bool major);
    static QRectF subRect(const QRectF& rect, int index);
    static QRectF subRectNine(const QRectF& rect, double borderX, double borderY, int column, int row);
    // The frame of the strip that the state bits choose: 0 disabled, 3 down, 2 hovered, else 1.
    static int frameIndex(int state);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void installMain(ButtonPainter painter);

    bool m_hover = false;
    ButtonPainter m_modifier;
    ButtonPainter m_main;
};

}  // namespace VUILIB
