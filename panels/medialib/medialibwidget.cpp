#include "panels/medialib/medialibwidget.h"

#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/mediaplaycontainer.h"

#include <QSize>

// Placeholder bodies: the library panel is being built.

VMediaLibWidget::VMediaLibWidget(QWidget* parent) : QWidget(parent) {}
VMediaLibWidget::~VMediaLibWidget() = default;
void VMediaLibWidget::setPrePlanMode(int mode) { m_prePlanMode = mode; }
void VMediaLibWidget::setGroupKindMask(int mask) { m_groupKindMask = mask; }
void VMediaLibWidget::setMediaKindMask(int mask) { m_mediaKindMask = mask; }
void VMediaLibWidget::setThumbnailSize(int width, int height)
{
    m_tileWidth = width;
    m_tileHeight = height;
}
void VMediaLibWidget::setNavigatorsVisible(bool) {}
void VMediaLibWidget::setViewModeForKind(int groupKind, int viewMode) { m_viewForKind.insert(groupKind, viewMode); }
void VMediaLibWidget::showBottomBar(bool) {}
VMediaContainerBase* VMediaLibWidget::viewContainer(int viewMode) const
{
    if (viewMode == 2)
        return m_thumbView;
    return m_listView;
}
QSize VMediaLibWidget::thumbSizeFromSetting() { return QSize(138, 112); }
int VMediaLibWidget::preferredHeight(int) const { return 0; }
bool VMediaLibWidget::passesFilter(VMediaItemBase*) const { return false; }
bool VMediaLibWidget::menuVisibled(int) { return false; }
bool VMediaLibWidget::menuExec(int) { return true; }
bool VMediaLibWidget::menuChecked(int) { return false; }
void VMediaLibWidget::FilterGroupCallback(int iBtnID, void* pOwner)
{
    static_cast<VMediaLibWidget*>(pOwner)->filterBtnClickFun(iBtnID);
}
void VMediaLibWidget::CtrlGroupCallback(int iBtnID, void* pOwner)
{
    static_cast<VMediaLibWidget*>(pOwner)->ctrlBtnClickFun(iBtnID);
}
void VMediaLibWidget::updateKVPic() {}
void VMediaLibWidget::initShortcut() {}
void VMediaLibWidget::onSwitchTab(int) {}
void VMediaLibWidget::onSwitchViewMode() {}
void VMediaLibWidget::onAddGroupClicked() { addTagGroup(); }
void VMediaLibWidget::onAddMediaClickedSlot() {}
void VMediaLibWidget::onLayoutSizeAdd() {}
void VMediaLibWidget::onLayoutSizeSub() {}
void VMediaLibWidget::onSliderValueChanged(int) {}
void VMediaLibWidget::filterBtnClickFun(int) {}
void VMediaLibWidget::ctrlBtnClickFun(int) {}
void VMediaLibWidget::customEvent(QEvent* event) { QWidget::customEvent(event); }
bool VMediaLibWidget::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void VMediaLibWidget::buildForm() {}
void VMediaLibWidget::connectNavigators(bool) {}
void VMediaLibWidget::reshowCurrentView() {}
void VMediaLibWidget::applySize(int) {}
