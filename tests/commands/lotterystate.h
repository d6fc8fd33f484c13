#pragma once
// The prize draws of a host's library with their draw state, written the same
// way on both hosts of the two-host tests and before and after a project is
// reopened; and a wait that keeps the event loop turning while a draw rolls.

#include "media/lottery/lotterymediaitem.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <functional>

namespace LotteryState {

inline QString prizesText(const QVector<st_LotteryPrizeStru>& prizes)
{
    QStringList parts;
    for (const st_LotteryPrizeStru& prize : prizes)
        parts << QStringLiteral("%1:%2").arg(prize.name).arg(prize.count);
    return parts.join(QLatin1Char(','));
}

inline QString winnersText(const QVector<st_LotteryWinnerStru>& winners)
{
    QStringList parts;
    for (const st_LotteryWinnerStru& winner : winners)
        parts << QStringLiteral("%1@%2%3").arg(winner.person, winner.prize, winner.givenUp ? "(gave up)" : "");
    return parts.join(QLatin1Char(','));
}

// One draw: its name, folder, participants, prizes with their places, the
// current prize, the pool (sorted: each host shuffles its own), the winners
// in the order drawn and the present winners of each prize.
inline QVariantMap state(VLotteryMediaItem* draw)
{
    const st_LotterySettingStru settings = draw->prizeSummary(false);
    QStringList pool = draw->pool();
    pool.sort();
    QVariantMap perPrize;
    for (const st_LotteryPrizeStru& prize : settings.prizes)
        perPrize.insert(prize.name, draw->prizeWinners(prize.name).join(QLatin1Char(',')));
    return QVariantMap{{"name", draw->name()},
                       {"folder", settings.personFolder},
                       {"persons", settings.personKeys().join(QLatin1Char(','))},
                       {"prizes", prizesText(settings.prizes)},
                       {"currentPrize", draw->currentPrize()},
                       {"pool", pool.join(QLatin1Char(','))},
                       {"winners", winnersText(draw->winners())},
                       {"prizeWinners", perPrize},
                       {"drawState", draw->drawState()}};
}

// Every draw of the library by guid.
inline QVariantMap dump()
{
    QVariantMap draws;
    QList<VMediaItemBase*> found;
    VMediaManager::instance()->getMediaItemsByType(VLotteryMediaItem::kMediaType, found);
    for (VMediaItemBase* item : found)
        if (auto* draw = dynamic_cast<VLotteryMediaItem*>(item))
            draws.insert(draw->guid(), state(draw));
    return draws;
}

// Turns the event loop until done() holds; false when ms passed first.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= ms)
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace LotteryState
