/*
 * Sets the volume of one element of the ALSA mixer. setVolume() opens a Mixer, picks an element by
 * line number, asks for its raw range, scales the value into it with volumeControlValue() and sets
 * all channels alike. The Mixer lives for that one call and closes its handle on every way out;
 * the elements belong to it and must not be used afterwards.
 */
#include "platform/volumecontrol.h"

#include <alsa/asoundlib.h>

#include <QDebug>

namespace OstPlatform {

long volumeControlValue(int value, int range, long minimum, long maximum)
{
    if (range <= 0)
        return minimum;
    // Multiplies before dividing, in long long, to keep precision: 50 of 100 on a control from 0
    // to 31 gives 1550 / 100 = 15, the fraction dropped.
    return minimum + static_cast<long>(static_cast<long long>(value) * (maximum - minimum) / range);
}

}  // namespace OstPlatform

namespace {

struct Mixer
{
    snd_mixer_t* handle = nullptr;
    ~Mixer()
    {
        if (handle)
            snd_mixer_close(handle);
    }
    bool open()
    {
        if (snd_mixer_open(&handle, 0) < 0) {
            handle = nullptr;
            return false;
        }
        // The order matters: the card is attached, the simple element class registered, and only
        // then does the load fill in the elements. If a step fails, the handle stays set for the
        // destructor to close.
        return snd_mixer_attach(handle, "default") >= 0 && snd_mixer_selem_register(handle, nullptr, nullptr) >= 0 &&
               snd_mixer_load(handle) >= 0;
    }
    snd_mixer_elem_t* find(const char* name) const
    {
        snd_mixer_selem_id_t* id = nullptr;
        // The id lies on this function's stack: it needs no free and must not be kept.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, name);
        return snd_mixer_find_selem(handle, id);
    }
    snd_mixer_elem_t* firstPlaybackVolume() const
    {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle); e; e = snd_mixer_elem_next(e)) {
            if (snd_mixer_selem_has_playback_volume(e))
                return e;
        }
        return nullptr;
    }
};

}  // namespace

VGlobalVolumeControl::VGlobalVolumeControl(int range) : m_range(range)
{
}

VGlobalVolumeControl::~VGlobalVolumeControl() = default;

bool VGlobalVolumeControl::setVolume(int line, int value)
{
    Mixer mixer;
    if (!mixer.open())
        return false;
    snd_mixer_elem_t* elem = nullptr;
    bool capture = false;
    switch (line) {
    case 1:
        elem = mixer.find("PCM");
        break;
    case 2:
        elem = mixer.find("Synth");
        break;
    case 3:
        elem = mixer.find("Mic");
        // A "Mic" element may have a playback volume only, which does not set the recording level.
        if (!elem || !snd_mixer_selem_has_capture_volume(elem))
            elem = mixer.find("Capture");
        capture = true;
        break;
    default:
        elem = mixer.find("Master");
        if (!elem || !snd_mixer_selem_has_playback_volume(elem))
            elem = mixer.firstPlaybackVolume();
        break;
    }
    if (!elem)
        return false;
    long minimum = 0;
    long maximum = 0;
    if (capture) {
        if (!snd_mixer_selem_has_capture_volume(elem) ||
            snd_mixer_selem_get_capture_volume_range(elem, &minimum, &maximum) < 0)
            return false;
        return snd_mixer_selem_set_capture_volume_all(
                   elem, OstPlatform::volumeControlValue(value, m_range, minimum, maximum)) >= 0;
    }
    // "PCM" and "Synth" were picked by name alone, so this is their first check for a playback
    // volume.
    if (!snd_mixer_selem_has_playback_volume(elem) ||
        snd_mixer_selem_get_playback_volume_range(elem, &minimum, &maximum) < 0)
        return false;
    return snd_mixer_selem_set_playback_volume_all(elem,
                                                   OstPlatform::volumeControlValue(value, m_range, minimum, maximum)) >= 0;
}
