// Host B's calls for the prize-draw tests: its draws with their state, and
// following a master as a backup machine does (host-only commands of its
// own, such as the winner its own draw would pick, are then dropped).

#include "lotterystate.h"

#include "commands/lotterycommands.h"
#include "core/commandmanager.h"
#include "tests/recordinglink.h"

#include <functional>
#include <map>

namespace {

}  // namespace

void registerLotteryPeerOps(std::map<QString, std::function<QVariantMap(const QVariantMap&)>>& ops)
{
    ops["lottery.dump"] = [](const QVariantMap&) {
        return QVariantMap{{"draws", LotteryState::dump()}, {"personsFolder", CmdImpl::Media::lotteryPersonsFolder()}};
    };
    ops["commands.followMaster"] = [](const QVariantMap&) {
        // Lives as long as host B.
        static RecordingLink* const link = new RecordingLink(true);
        VCMD::VCommandManager::instance()->setLanLink(link);
        return QVariantMap{{"local", VCMD::VCommandManager::instance()->isLocal()}};
    };
}
