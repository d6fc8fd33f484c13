#include "ui/maskwidget.h"

#include <QPixmap>

VMaskWindget::VMaskWindget(QWidget* parent) : QLabel(parent)
{
    setStyleSheet(QStringLiteral("QLabel{ background-color: rgba(255, 255, 255, 0%); }"));
    setPixmap(QPixmap(QStringLiteral(":/mediaitem/Resources/mediaItem/medialib_mask_background.png")));
}

void VMaskWindget::setVisible(bool visible)
{
    QLabel::setVisible(visible);
    repaint();
    // A hidden label paints nothing: the tile under it is painted now instead.
    if (!visible && parentWidget())
        parentWidget()->repaint(geometry());
}

void VMaskWindget::hide()
{
    setVisible(false);
}
