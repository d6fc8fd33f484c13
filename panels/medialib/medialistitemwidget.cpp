#include "panels/medialib/medialistitemwidget.h"

#include "panels/medialib/medialistcontainer.h"

#include <QImage>
#include <QTimer>

// Placeholder bodies: the list rows are being built.

VMediaListItemWidget::VMediaListItemWidget(const QStringList& texts, VMediaContainerBase* container)
    : VMediaDisplayWidget(container), QTreeWidgetItem(texts, 0)
{
    m_listContainer = qobject_cast<VMediaListContainer*>(container);
}
VMediaListItemWidget::~VMediaListItemWidget() = default;
bool VMediaListItemWidget::setLoadingPlaceholder(void*, const QString&, int) { return false; }
bool VMediaListItemWidget::setMediaItem(VMediaItemBase* item) { return VMediaDisplayWidget::setMediaItem(item); }
void VMediaListItemWidget::onItemIconChanged() {}
void VMediaListItemWidget::onItemSettingsChanged() {}
void VMediaListItemWidget::onGroupRenamed() {}
void VMediaListItemWidget::startRename() {}
void VMediaListItemWidget::setGroup(VMediaGroup* group) { VMediaDisplayWidget::setGroup(group); }
int VMediaListItemWidget::columnOf(const QString& title) const { return m_columnMap.value(title, 0); }
bool VMediaListItemWidget::isLoadingTimerActive() const { return false; }
int VMediaListItemWidget::loadingFrameCounter() { return 0; }
void VMediaListItemWidget::resetLoadingFrameCounter() {}
void VMediaListItemWidget::onItemThumbChanged() {}
void VMediaListItemWidget::onMediaStateChanged() {}
void VMediaListItemWidget::onPictureOptChange(bool) {}
QPixmap VMediaListItemWidget::getLoadingIcon(int) { return {}; }
QString VMediaListItemWidget::getMediaListItemGuid() const { return {}; }
void VMediaListItemWidget::setShow(bool show) { m_show = show; }
bool VMediaListItemWidget::isShow() const { return m_show; }
VMediaListContainer* VMediaListItemWidget::getContainer() const { return m_listContainer; }
void VMediaListItemWidget::advanceLoadingFrame() {}
void VMediaListItemWidget::setColumnsColor(const QColor&) {}

VPrePlanMediaListItemWidget::ThirdColumn::ThirdColumn(QWidget* parent) : QWidget(parent) {}
VPrePlanMediaListItemWidget::VPrePlanMediaListItemWidget(const QStringList& texts, VMediaContainerBase* container)
    : VMediaListItemWidget(texts, container)
{
}
VPrePlanMediaListItemWidget::~VPrePlanMediaListItemWidget() = default;
bool VPrePlanMediaListItemWidget::setMediaItem(VMediaItemBase* item) { return VMediaListItemWidget::setMediaItem(item); }
void VPrePlanMediaListItemWidget::showShortCut(const QString&) {}
VPrePlanMediaListItemWidget::ThirdColumn* VPrePlanMediaListItemWidget::createThirdColumn(VPrePlanMediaListItemWidget*)
{
    return nullptr;
}
QImage VPrePlanMediaListItemWidget::composeUsingStateIcon() const { return {}; }
void VPrePlanMediaListItemWidget::onItemThumbChanged() {}
void VPrePlanMediaListItemWidget::onMediaStateChanged() {}
void VPrePlanMediaListItemWidget::onUsingStateChanged() {}
