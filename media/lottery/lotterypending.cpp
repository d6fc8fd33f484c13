// Placeholders so the prize draw links while its parts are written; each part
// removes its own definitions from here. This file goes once it is empty.
#include "media/lottery/lotterymediaitem.h"

#include <QDataStream>

// Cores and image serving
VEngineObject* VLotteryMediaItem::acquireCore(VCoreMediaUser*) { return nullptr; }
int VLotteryMediaItem::openCore(VEngineObject*) { return 1; }
void VLotteryMediaItem::releaseCore(VCoreMediaUser*, VEngineObject*) {}
void VLotteryMediaItem::produceMemoryImage(VEngineObject*, VMemoryImageRequest&, bool) {}
void VLotteryMediaItem::getMemoryImage(VEngineObject*, VMemoryImageRequest&) {}
void VLotteryMediaItem::updateLayerGeometry(VEngineObject*, int) {}

// Painters
void VLotteryMediaItem::paintTitle(QImage&) {}
void VLotteryMediaItem::paintPerson(QImage&, const QString&) {}
void VLotteryMediaItem::paintPrizeBlock(QPainter&, const QString&, int) {}
void VLotteryMediaItem::paintAllPrizes(QPainter&, int) {}
void VLotteryMediaItem::paintNameGrid(QPainter&, int, int, const QStringList&) {}
int VLotteryMediaItem::prizeBlockHeight(const QString&, int) { return 0; }
int VLotteryMediaItem::allPrizesHeight() { return 0; }
