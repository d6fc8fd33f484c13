#pragma once
// A small bar of tool buttons floating over its parent: it keeps its place
// when the parent is resized, fades in when the mouse comes near and fades out
// when the mouse leaves or stays away for five seconds after the parent shows.

#include <QList>
#include <QMargins>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QGraphicsOpacityEffect;

namespace VUILIB {
class VToolButton;
}

class VSimpleButtonGroup : public QWidget
{
    Q_OBJECT

public:
    using RectFunction = std::function<void(QRect&)>;
    using LayoutBuilder = std::function<void(QWidget* group, const QList<QWidget*>& buttons)>;

    // The group is always made with a parent, whose events it watches.
    explicit VSimpleButtonGroup(QWidget* parent);
    ~VSimpleButtonGroup() override;

    // Id 4 is a close button; 0 to 3 and 5 are picture buttons.
    VUILIB::VToolButton* addButton(int id, const QSize& size);
    void setHoverMargins(const QMargins& margins);
    void setPlacement(Qt::Alignment alignment);
    void setShown(bool show);
    bool isShownState() const { return m_shown; }
    QPropertyAnimation* animation() const { return m_animation; }

    // The painters of the two kinds of button, with the tool button's state bits.
    static void paintPictureButton(QPainter& painter, int id, int state, const QSize& size);
    static void paintCloseButton(QPainter& painter, int state, const QSize& size);

public slots:
    void fadeOut();
    void slot_animation_finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RectFunction m_hoverArea;
    RectFunction m_placement;
    LayoutBuilder m_layoutBuilder;
    QPropertyAnimation* m_animation;
    QGraphicsOpacityEffect* m_effect;
    QList<QWidget*> m_buttons;
    bool m_shown = true;
    bool m_layoutPending = true;
    bool m_hovered = false;
    bool m_frozen = false;
    bool m_fadeEnabled = true;
    bool m_paintBackground = true;
};
