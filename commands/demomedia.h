#pragma once
// The demo media a new project starts with: the clips, sounds and pictures
// shipped in the program's folder for the interface language, added to the
// media group through the add-file command.

#include <QString>

namespace CmdImpl::Media {

// The demo folder of a language setting: "Language/zh_cn/Demo" (0),
// "Language/en/Demo" (1), "Language/zh-cn/Demo" (any other), in the
// program's folder.
QString demoMediaFolder(int language);
// Adds the demo folder's video, audio and picture files to the media group
// (none when the library has no media group). A slave runs the command as
// any; a host runs it host-only.
void loadDemoMedia();
// Connects the project manager's demo media to loadDemoMedia (run at start-up).
void installDemoMedia();

}  // namespace CmdImpl::Media
