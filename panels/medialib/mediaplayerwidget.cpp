// Placeholder: replaced by the tile's own code.
#include "panels/medialib/mediaplayerwidget.h"

VMediaPlayerWidget::VMediaPlayerWidget(VMediaContainerBase* container) : VMediaDisplayWidget(container) { setAutoDelete(false); }
VMediaPlayerWidget::~VMediaPlayerWidget() = default;
bool VMediaPlayerWidget::setMediaItem(VMediaItemBase* item) { m_item = item; return VMediaDisplayWidget::setMediaItem(item); }
void VMediaPlayerWidget::onItemIconChanged() {}
void VMediaPlayerWidget::setSelected(bool selected) { m_selected = selected; }
void VMediaPlayerWidget::onItemSettingsChanged() {}
void VMediaPlayerWidget::onItemThumbChanged() {}
void VMediaPlayerWidget::onMediaStateChanged() {}
void VMediaPlayerWidget::startRename() {}
void VMediaPlayerWidget::showShortCut(const QString&) {}
void VMediaPlayerWidget::showKvShortCut() {}
bool VMediaPlayerWidget::isRenaming() const { return false; }
void VMediaPlayerWidget::setCompact(bool) {}
void VMediaPlayerWidget::setBadgeText(const QString&) {}
void VMediaPlayerWidget::setMaskVisible(bool) {}
void VMediaPlayerWidget::setIndex(int) {}
QRect VMediaPlayerWidget::globalRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }
bool VMediaPlayerWidget::isOpened() const { return false; }
VMediaPlayArea* VMediaPlayerWidget::playArea() const { return nullptr; }
void VMediaPlayerWidget::onBtnClicked_Stop() {}
void VMediaPlayerWidget::onBtnClicked_Delete() {}
void VMediaPlayerWidget::onBtnClicked_Edit() {}
void VMediaPlayerWidget::onBtnClicked_PrevPage() {}
void VMediaPlayerWidget::onBtnClicked_NextPage() {}
void VMediaPlayerWidget::onProgressSeeked(qint64) {}
void VMediaPlayerWidget::onNameEditFinished() {}
void VMediaPlayerWidget::onRenameFinished() {}
void VMediaPlayerWidget::onBtnPreplanPlay() {}
void VMediaPlayerWidget::onLoadingStateChanged(int) {}
void VMediaPlayerWidget::onPictureOptChange(bool) {}
