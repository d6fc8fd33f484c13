#include "commands/commandsinstall.h"

#include "commands/clockcommands.h"
#include "commands/demomedia.h"
#include "commands/globalcommands.h"
#include "commands/lotterycommands.h"
#include "commands/mediacommands.h"
#include "commands/monitorcommands.h"
#include "commands/officecommands.h"
#include "commands/pictureoptimizecommands.h"
#include "commands/playlistcommands.h"
#include "commands/preplancommands.h"
#include "commands/programfileeffectcommands.h"
#include "commands/programfilereplace.h"
#include "commands/programfilesettingcommands.h"
#include "commands/projectcommands.h"
#include "commands/tablecommands.h"
#include "commands/textmediakinds.h"

void registerCommandHooks()
{
    CmdImpl::Canvas::installOutputCommandHooks();
    CmdImpl::Program::installProgramCommandHooks();
    CmdImpl::ProgramFile::installPlaybackCommandHooks();
    CmdImpl::ProgramFile::installRenewCommandHooks();
    CmdImpl::ProgramFile::installLayerOrderCommandHook();
    CmdImpl::Layer::installLayerCommandHooks();
    CmdImpl::Control::installControlCommandHooks();
    CmdImpl::ProgramFile::installEffectCommands();
    CmdImpl::Media::installMediaCommandServices();
    CmdImpl::GlobalCtrl::installClockTypeCommand();
    installPreplanSwitchHooks();
    CmdImpl::Media::registerClockAdders();
    CmdImpl::Media::registerTableAdder();
    CmdImpl::Media::registerLotteryAdder();
}

void installCommands()
{
    registerCommandHooks();
    CmdImpl::Project::installProjectCommands();
    CmdImpl::GlobalCtrl::installGlobalCtrlCommands();
    CmdImpl::Monitor::installMonitorCommands();
    CmdImpl::Preplan::installPreplanCommands();
    CmdImpl::Media::installClockCommands();
    CmdImpl::Media::installTableCommands();
    CmdImpl::Media::installLotteryCommands();
    CmdImpl::Media::installOfficeCommands();
    CmdImpl::Media::installTextMediaKinds();
    CmdImpl::Media::installPlayListCommandServices();
    CmdImpl::Media::installPictureOptimizeServices();
    CmdImpl::Media::installDemoMedia();
    CmdImpl::ProgramFile::installFileReplaceServices();
    CmdImpl::ProgramFile::installLotteryModeServices();
}
