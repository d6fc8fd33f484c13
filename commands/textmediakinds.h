#pragma once
// The subtitle kind of the adding and settings commands (AddSubtitle,
// SubtitleSetting) and the subtitle tool tile's command.

namespace CmdImpl::Media {

// Registers how those commands make subtitles and apply their settings, and
// the tool tile's command; run at start-up.
void installTextMediaKinds();

}  // namespace CmdImpl::Media
