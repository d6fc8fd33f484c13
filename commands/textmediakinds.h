#pragma once
// The subtitle and weather kinds of the adding and settings commands
// (AddSubtitle, AddWeather, SubtitleSetting, WeatherSetting).

namespace CmdImpl::Media {

// Registers how those commands make the items and apply their settings; run
// at start-up.
void installTextMediaKinds();

}  // namespace CmdImpl::Media
