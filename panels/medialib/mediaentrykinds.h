#pragma once
// The media-type flags and group types that the library's entry widgets tell apart.

namespace MediaEntryKind {

enum : int {
    Video = 0x1,
    Audio = 0x2,
    Picture = 0x4,
    Subtitle = 0x10,
    Capture = 0x20,
    PowerPoint = 0x40,
    NetworkStream = 0x80,
    PlayList = 0x400,
    DigitalClock = 0x800,
    WebPage = 0x1000,
    Word = 0x2000,
    Excel = 0x8000,
    PrePlan = 0x20000,
    CountDown = 0x40000,
    Table = 0x80000,
    Weather = 0x100000,
    AnalogClock = 0x200000,
    CountUp = 0x400000,
    Lottery = 0x1000000,
    Documents = Excel | Word | PowerPoint,
};

// Group types.
enum : int { GroupPrePlans = 8, GroupTools = 16, GroupEffects = 64 };

}  // namespace MediaEntryKind
