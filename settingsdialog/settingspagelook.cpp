/*
 * Builds the styled group boxes and check boxes for settings pages, so their look is set in one
 * place. pageGroup builds on groupBox and also lays out the page.
 */
#include "settingsdialog/settingspagelook.h"

#include "ui/uilib/toolbutton.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QVBoxLayout>

namespace SettingsPageLook {

namespace {

// The top margin of 9px leaves room for the title, which is placed in the margin and so sits
// across the border line.
const char kGroupStyle[] =
    "QGroupBox{border:1px solid #666666;border-radius:0px;margin-top:9px;padding-top:8px;}"
    "QGroupBox::title{subcontrol-origin:margin;subcontrol-position:top left;left:15px;padding:0 3px;"
    "color:white;font:bold 9pt \"微软雅黑\";}";

}  // namespace

QGroupBox* groupBox(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setStyleSheet(QString::fromUtf8(kGroupStyle));
    return box;
}

QGroupBox* pageGroup(const QString& title, QWidget* page)
{
    // This becomes the page's own layout, so the page must not have one yet.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    QGroupBox* group = groupBox(title, page);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    // The stretch takes the spare height and keeps the group at the top.
    outer->addStretch();
    return group;
}

VUILIB::VToolButton* checkBox(const QString& text, QWidget* parent)
{
    auto* box = new VUILIB::VToolButton(parent);
    box->setText(text);
    box->setCheckBoxD();
    // Wide enough for the picture and the label.
    box->setMinimumSize(box->fontMetrics().horizontalAdvance(text) + 28, 20);
    return box;
}

}  // namespace SettingsPageLook
