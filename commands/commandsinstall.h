#pragma once
// The commands' start-up. Called once by the program's start-up, in floor
// order.

// The commands' answers to the model's and the media's hooks: every change
// those floors ask for runs as a command (play, pause, stop, seek, layer and
// control changes, file items' effects, file replacement, preplan switches,
// the library's added groups and files, always-open items), and the adders of
// the kinds the add commands make.
void registerCommandHooks();

// The hooks above, then the services each command area gives the model, the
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
