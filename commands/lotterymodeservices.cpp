// The lottery display mode change: a lottery file item whose mode a received
// command stored shows the draw's picture of that mode.

#include "commands/programfilesettingcommands.h"
#include "model/programlotteryitem.h"

namespace CmdImpl::ProgramFile {

void installLotteryModeServices()
{
    VLotteryModeServices services;
    services.switchEngineMedia = [](VProgramFileItemBase* item, int) {
        if (auto* lottery = qobject_cast<VProgramLotteryItem*>(item))
            lottery->showRecordedMode();
    };
    setLotteryModeServices(std::move(services));
}

}  // namespace CmdImpl::ProgramFile
