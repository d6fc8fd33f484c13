/*
 * Shows group names as tabs and passes tab changes and add clicks on as its own signals. The tab
 * text is the only link back to a group, so removing and selecting both go through indexOfName. No
 * layout is used; resizeEvent places both children.
 */
#include "panels/medialib/tabnavi.h"

#include "media/mediagroup.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QTabBar>

namespace {
constexpr int kAddButtonWidth = 26;
}

VTabNaviWidget::VTabNaviWidget(QWidget* parent) : QWidget(parent)
{
    m_tabBar = new QTabBar(this);
    m_tabBar->setUsesScrollButtons(false);
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    m_tabBar->setMovable(false);

    m_addButton = new VUILIB::VToolButton(this);
    m_addButton->raise();
    m_addButton->setProperty("buttonID", 11);
    m_addButton->setImage(QStringLiteral(":/groupnavi/Resources/GroupNavi/btn_add_dis_nor_hot_press.png"));
    m_addButton->setToolTip(tr("添加素材"));

    connect(m_tabBar, &QTabBar::currentChanged, this, &VTabNaviWidget::currentTabChanged);
    connect(m_addButton, &QPushButton::clicked, this, [this] { emit addBtnClicked(); });
}

void VTabNaviWidget::addGroupTab(VMediaGroup* group)
{
    if (!group) {
        qWarning() << "VTabNaviWidget::addGroupTab: no group, no tab";
        return;
    }
    // The name is read once, so this text stays the search key even if the group is renamed later.
    m_tabBar->addTab(group->name());
}

int VTabNaviWidget::indexOfName(const QString& name) const
{
    for (int i = 0; i < m_tabBar->count(); ++i)
        if (m_tabBar->tabText(i) == name)
            return i;
    return -1;
}

void VTabNaviWidget::removeTabByName(const QString& name)
{
    const int index = indexOfName(name);
    if (index >= 0)
        m_tabBar->removeTab(index);
}

// An unknown name leaves the selection alone, and choosing the tab that is already current emits
// no currentTabChanged.
void VTabNaviWidget::selectTabByName(const QString& name)
{
    const int index = indexOfName(name);
    if (index >= 0)
        m_tabBar->setCurrentIndex(index);
}

void VTabNaviWidget::setAddEnabled(bool enabled)
{
    m_addButton->setEnabled(enabled);
}

QString VTabNaviWidget::tabText(int index) const
{
    return m_tabBar->tabText(index);
}

void VTabNaviWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_tabBar->setGeometry(rect());
    // The button covers the tab bar's last 26 pixels: at width 300 it starts at x = 274.
    m_addButton->setGeometry(width() - kAddButtonWidth, 0, kAddButtonWidth, height());
}
