/*
 * Runs the start-up calls of the command areas in one fixed sequence and holds no state of its
 * own. installCommands is the entry point: it goes through registerCommandFactories, then
 * registerCommandHooks, then the areas' own install functions. The first step serves commands
 * arriving from peers, the second turns local requests from the model into commands. No result is
 * returned or checked here, so a step that fails has to report it itself.
 */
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
#include "commands/weathercommands.h"

// Each call hands over creators for its area's classes; for an area using registerCommand, that is
// a pointer to createChecked under the class's Type, so no command is built yet. A new area needs
// its call added to this list.
void registerCommandFactories()
{
    CmdImpl::Canvas::registerCanvasCommands();
    CmdImpl::Media::registerCaptureAddCommands();
    CmdImpl::Media::registerClockCommands();
    CmdImpl::Media::registerLotteryCommands();
    CmdImpl::Media::registerMediaAddCommands();
    CmdImpl::Media::registerMediaCommands();
    CmdImpl::Media::registerMediaLibraryCommands();
    CmdImpl::Media::registerMediaSettingCommands();
    CmdImpl::Media::registerOfficeCommands();
    CmdImpl::Media::registerPictureOptimizeCommands();
    CmdImpl::Media::registerPlayListCommands();
    CmdImpl::Media::registerTableCommands();
    CmdImpl::Media::registerWeatherCommands();
    CmdImpl::Media::registerWebPageCommands();
    // Covers types 318 to 321. A peer's pack for 320, for example, must hold two texts, neither of
    // them the null guid; otherwise createChecked logs the mismatch and returns a null pointer.
    CmdImpl::Control::registerControlCommands();
    CmdImpl::registerEngineCommands();
    CmdImpl::GlobalCtrl::registerGlobalCommands();
    CmdImpl::Layer::registerLayerCommands();
    CmdImpl::Monitor::registerMonitorCommands();
    CmdImpl::Preplan::registerPreplanCommands();
    CmdImpl::Preplan::registerPreplanGroupCommands();
    CmdImpl::Preplan::registerPreplanLibraryCommands();
    CmdImpl::Preplan::registerPreplanShortcutCommands();
    CmdImpl::Program::registerProgramCommands();
    CmdImpl::ProgramFile::registerFileEffectCommands();
    CmdImpl::ProgramFile::registerPlacementCommands();
    CmdImpl::ProgramFile::registerPlaybackCommands();
    CmdImpl::ProgramFile::registerReplaceCommands();
    CmdImpl::ProgramFile::registerFileSettingCommands();
    CmdImpl::Project::registerProjectCommands();
}

void registerCommandHooks()
{
    CmdImpl::Canvas::installOutputCommandHooks();
    CmdImpl::Program::installProgramCommandHooks();
    CmdImpl::ProgramFile::installPlaybackCommandHooks();
    CmdImpl::ProgramFile::installRenewCommandHooks();
    CmdImpl::ProgramFile::installLayerOrderCommandHook();
    CmdImpl::Layer::installLayerCommandHooks();
    // Routes cue removal and cue changes through Remove and ChangeControl, while a cue's play,
    // stop and seek on its program run as host-only commands.
    CmdImpl::Control::installControlCommandHooks();
    CmdImpl::ProgramFile::installEffectCommands();
    CmdImpl::Media::installMediaCommandServices();
    CmdImpl::GlobalCtrl::installClockTypeCommand();
    installPreplanSwitchHooks();
    // The adders are in place before installCommands reaches the clock, table and lottery install
    // functions.
    CmdImpl::Media::registerClockAdders();
    CmdImpl::Media::registerTableAdder();
    CmdImpl::Media::registerLotteryAdder();
}

void installCommands()
{
    // Creators come first, so the hooks and services installed below find them already registered.
    registerCommandFactories();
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
    CmdImpl::Media::installWeatherCommands();
    CmdImpl::Media::installPlayListCommandServices();
    CmdImpl::Media::installPictureOptimizeServices();
    CmdImpl::Media::installDemoMedia();
    CmdImpl::ProgramFile::installFileReplaceServices();
    CmdImpl::ProgramFile::installLotteryModeServices();
}
