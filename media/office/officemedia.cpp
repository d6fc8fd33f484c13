#include "media/office/officemedia.h"

#include <QTimer>

// Placeholder bodies: the office item base is being written.

void st_OfficeMediaStru::save(VDataPack node) const { st_MediaInfoStru::save(node); }
void st_OfficeMediaStru::load(const VDataPack& node) { st_MediaInfoStru::load(node); }

VOfficeMediaServices& officeMediaServices()
{
    static VOfficeMediaServices services;
    return services;
}

VOfficeMedia::VOfficeMedia(int flag, const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VCoreImageMediaItemBase(flag, resourceId, QString())
{
    Q_UNUSED(path) Q_UNUSED(autoPlay) Q_UNUSED(intervalMs)
}
VOfficeMedia::~VOfficeMedia() = default;
bool VOfficeMedia::openDocument() { return false; }
void VOfficeMedia::readExtra(QDataStream&) {}
void VOfficeMedia::writeExtra(QDataStream&) {}
bool VOfficeMedia::onConvertFailed(const QString&) { return false; }
bool VOfficeMedia::onConvertDone(const QSize&) { return true; }
void VOfficeMedia::setPage(int page) { m_page = page; }
void VOfficeMedia::previousPage() {}
void VOfficeMedia::nextPage() {}
void VOfficeMedia::setShown(bool) {}
void VOfficeMedia::startPageTransition() {}
bool VOfficeMedia::initialize() { return true; }
VEngineObject* VOfficeMedia::acquireCore(VCoreMediaUser* user) { return VCoreImageMediaItemBase::acquireCore(user); }
void VOfficeMedia::releaseCore(VCoreMediaUser* user, VEngineObject* core) { VCoreImageMediaItemBase::releaseCore(user, core); }
void VOfficeMedia::save(VDataPack node) { VCoreImageMediaItemBase::save(node); }
void VOfficeMedia::setAutoPlay(bool on, int intervalMs) { m_autoPlay = on; m_autoPlayInterval = intervalMs; }
bool VOfficeMedia::isAutoPlayRunning() const { return false; }
void VOfficeMedia::refreshImage(int) {}
void VOfficeMedia::onFileChanged() {}
qint64 VOfficeMedia::transitionElapsed() const { return -1; }
void VOfficeMedia::autoPlayStep() {}

VOfficeMedia* createOfficeMediaItem(const QString&, int, const QString&, bool, int, const QByteArray&) { return nullptr; }
VMediaItemBase* createOfficeMediaItemFromNode(VDataPack) { return nullptr; }
