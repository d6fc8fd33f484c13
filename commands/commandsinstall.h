#pragma once
// The commands' start-up. Called once by the program's start-up, in floor
// order.

// The commands' answers to the model's and the media's hooks: every change
// those floors ask for runs as a command (play, pause, stop, seek, layer and
// control changes, file items' effects, file replacement, preplan switches,
// the library's added groups and files, always-open items), and the adders of
// the kinds the add commands make.
void registerCommandHooks();

// Every command class's factory by its type id: how a command a peer sends
// is rebuilt.
void registerCommandFactories();

// The factories and the hooks above, then the services each command area gives the model, the
// media manager and the displays.
void installCommands();

// Each from its own source file.
void installPreplanSwitchHooks();
namespace CmdImpl::Canvas {
void installOutputCommandHooks();
}
namespace CmdImpl::Control {
void installControlCommandHooks();
}
namespace CmdImpl::GlobalCtrl {
void installClockTypeCommand();
}
namespace CmdImpl::Layer {
void installLayerCommandHooks();
}
namespace CmdImpl::Media {
void registerClockAdders();
void registerLotteryAdder();
void registerTableAdder();
}
namespace CmdImpl::Program {
void installProgramCommandHooks();
}
namespace CmdImpl::ProgramFile {
void installPlaybackCommandHooks();
void installRenewCommandHooks();
void installLayerOrderCommandHook();
}

// The factories by which each command area's classes are rebuilt from a
// peer's pack (VCommandManager::onPeerCommand), each from its own source file.
namespace CmdImpl::Canvas {
void registerCanvasCommands();
}
namespace CmdImpl::Media {
void registerCaptureAddCommands();
void registerClockCommands();
void registerLotteryCommands();
void registerMediaAddCommands();
void registerMediaCommands();
void registerMediaLibraryCommands();
void registerMediaSettingCommands();
void registerOfficeCommands();
void registerPictureOptimizeCommands();
void registerPlayListCommands();
void registerTableCommands();
void registerWebPageCommands();
}
namespace CmdImpl::Control {
void registerControlCommands();
}
namespace CmdImpl {
void registerEngineCommands();
}
namespace CmdImpl::GlobalCtrl {
void registerGlobalCommands();
}
namespace CmdImpl::Layer {
void registerLayerCommands();
}
namespace CmdImpl::Monitor {
void registerMonitorCommands();
}
namespace CmdImpl::Preplan {
void registerPreplanCommands();
void registerPreplanGroupCommands();
void registerPreplanLibraryCommands();
void registerPreplanShortcutCommands();
}
namespace CmdImpl::Program {
void registerProgramCommands();
}
namespace CmdImpl::ProgramFile {
void registerFileEffectCommands();
void registerPlacementCommands();
void registerPlaybackCommands();
void registerReplaceCommands();
void registerFileSettingCommands();
}
namespace CmdImpl::Project {
void registerProjectCommands();
}
