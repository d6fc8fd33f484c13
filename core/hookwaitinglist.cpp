// The hooks the running program leaves unset today, each with the work that
// will fill it. The start-up test fails on an unset hook missing here and on
// an entry that is set or unknown, so entries only ever leave this list.
#include "core/hookledger.h"

const std::vector<VHookWaiting>& hookWaitingList()
{
    static const std::vector<VHookWaiting> list = {
        {"commands.globalCtrl.setSystemVolume", "Audio output and system volume"},
        {"core.configer.setPreplanCaching", "Preplan pre-open step"},
        {"model.fileItems.switchNextPreplan", "Preplan activation"},
        {"model.fileItems.switchPreplan", "Preplan activation"},
        {"model.programCommands.refreshEditCanvasFiles", "Play control and program output"},
        {"model.programCommands.seekFile", "Program commands"},
        {"model.projectManager.loadDemoMedia", "Library groups and library lifecycle"},
        {"shell.window.busMessage", "Main window: messages, indicators, log files and close"},
    };
    return list;
}
