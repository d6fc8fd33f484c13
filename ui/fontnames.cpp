/*
 * Resolves a font family to the one actually drawn and prepares the names the operator reads. The
 * other helpers build on installedFontFamily, which returns an installed or empty name unchanged
 * and otherwise asks Qt's font matching. The font box paints itself so that a long name is cut to
 * its field.
 */
#include "ui/fontnames.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStyleOptionComboBox>
#include <QStylePainter>

bool isInstalledFontFamily(const QString& family)
{
    return QFontDatabase().families().contains(family, Qt::CaseInsensitive);
}

QString installedFontFamily(const QString& family)
{
    if (family.isEmpty() || isInstalledFontFamily(family))
        return family;
    // QFontInfo describes the font that matching really picked, while QFont would only repeat the
    // requested name.
    return QFontInfo(QFont(family)).family();
}

QFont installedFont(const QFont& font)
{
    QFont installed = font;
    installed.setFamily(installedFontFamily(font.family()));
    return installed;
}

QString shownFontFamily(const QString& family)
{
    const QString installed = installedFontFamily(family);
    // Names differing only in case count as the same family and are not shown twice.
    if (installed.isEmpty() || installed.compare(family, Qt::CaseInsensitive) == 0)
        return family;
    return QCoreApplication::translate("VFontNames", "%1（%2）").arg(family, installed);
}

VFontComboBox::VFontComboBox(QWidget* parent) : QFontComboBox(parent)
{
    connect(this, &QFontComboBox::currentFontChanged, this,
            [this](const QFont& font) { setToolTip(font.family()); });
}

QString VFontComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
}

void VFontComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The frame is drawn first; only the label gets the shortened text.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
