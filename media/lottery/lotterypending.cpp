// Placeholders so the prize draw links while its parts are written; each part
// removes its own definitions from here. This file goes once it is empty.
#include "media/lottery/lotterymediaitem.h"

#include <QDataStream>

// Records
void VLotteryPersons::insert(const QString&, const st_LotteryPersonStru&) {}
void VLotteryPersons::clear() {}
bool VLotteryPersons::contains(const QString&) const { return false; }
const st_LotteryPersonStru* VLotteryPersons::find(const QString&) const { return nullptr; }
st_LotterySettingStru st_LotterySettingStru::defaultSettings() { return {}; }
void st_LotterySettingStru::loadPersons(const QStringList&) {}
void st_LotterySettingStru::pack(VDataPack&) const {}
st_LotterySettingStru st_LotterySettingStru::unpack(const VDataPack&) { return {}; }
QDataStream& operator<<(QDataStream& out, const st_LotterySettingStru&) { return out; }
QDataStream& operator>>(QDataStream& in, st_LotterySettingStru&) { return in; }
QDataStream& operator<<(QDataStream& out, const st_LotteryWinnerStru&) { return out; }
QDataStream& operator>>(QDataStream& in, st_LotteryWinnerStru&) { return in; }

// Item: construction, state machine, operations
VLotteryMediaItem::VLotteryMediaItem(const QString& id, const st_LotterySettingStru&)
    : VCoreSingleCoreMediaItemBase(kMediaType, id, QString()), m_data(new VLotteryDrawData)
{
}
VLotteryMediaItem::VLotteryMediaItem(const QString& id) : VLotteryMediaItem(id, st_LotterySettingStru()) {}
VLotteryMediaItem::~VLotteryMediaItem() { delete m_data; }
int VLotteryMediaItem::toggleDraw() { return -2; }
void VLotteryMediaItem::startStop(bool) {}
void VLotteryMediaItem::finishOnce(const QString&) {}
void VLotteryMediaItem::giveUp(const QString&) {}
void VLotteryMediaItem::addOne() {}
void VLotteryMediaItem::changeAward(const QString&) {}
void VLotteryMediaItem::reset() {}
void VLotteryMediaItem::applySettings(const st_LotterySettingStru&) {}
bool VLotteryMediaItem::hasCandidates() const { return false; }
int VLotteryMediaItem::drawState() const { return 0; }
bool VLotteryMediaItem::currentPrizeOpen() const { return false; }
bool VLotteryMediaItem::isDrawStarted() const { return false; }
st_LotterySettingStru& VLotteryMediaItem::prizeSummary(bool) { return m_data->settings; }
QString VLotteryMediaItem::currentPrize() const { return {}; }
QStringList VLotteryMediaItem::pool() const { return {}; }
QVector<st_LotteryWinnerStru> VLotteryMediaItem::winners() const { return {}; }
QStringList VLotteryMediaItem::prizeWinners(const QString&) const { return {}; }
QByteArray VLotteryMediaItem::exportState() const { return {}; }
void VLotteryMediaItem::importState(const QByteArray&) {}
void VLotteryMediaItem::setRandomEngine(std::mt19937 engine) { m_random = engine; }
void VLotteryMediaItem::setLayerPainter(int, std::function<void(QImage&)>, bool) {}
void VLotteryMediaItem::customEvent(QEvent* event) { VCoreSingleCoreMediaItemBase::customEvent(event); }
void VLotteryMediaItem::setPosition(double) {}
void VLotteryMediaItem::shufflePool() {}
void VLotteryMediaItem::resetDraw() {}
void VLotteryMediaItem::pickWinner() {}
VMediaItemBase* createLotteryMediaItem(VDataPack) { return nullptr; }
