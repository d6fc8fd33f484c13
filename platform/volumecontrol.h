#pragma once
// The system's master volume, set through the ALSA mixer of the default sound
// card. The value is given out of a range chosen by the caller (the global
// volume commands use 100). The mixer is opened and closed on every call.

namespace OstPlatform {

// The raw control value for value out of range on a control from minimum to
// maximum (integer arithmetic, 0 stands for minimum).
long volumeControlValue(int value, int range, long minimum, long maximum);

}  // namespace OstPlatform

class VGlobalVolumeControl
{
public:
    explicit VGlobalVolumeControl(int range);
    virtual ~VGlobalVolumeControl();

    // line: 1 the wave output ("PCM"), 2 the synthesizer ("Synth"), 3 the
    // microphone ("Mic", "Capture"), any other the speakers ("Master", else
    // the first element with a playback volume). True when the value was set;
    // false without a mixer or such an element, leaving the volume as it was.
    bool setVolume(int line, int value);

private:
    int m_range;
};
