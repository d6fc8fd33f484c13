#pragma once
// The media-type flags and group types that the library's entry widgets tell
// apart beyond each kind's pages (panels/medialib/kindpages.h): the file
// kinds, documents, play lists, web pages and preplans.

namespace MediaEntryKind {

enum : int {
    Video = 0x1,
    Audio = 0x2,
    Picture = 0x4,
    PowerPoint = 0x40,
    PlayList = 0x400,
    WebPage = 0x1000,
    Word = 0x2000,
    Excel = 0x8000,
    PrePlan = 0x20000,
    Documents = Excel | Word | PowerPoint,
};

// Group types.
enum : int { GroupPrePlans = 8, GroupTools = 16, GroupEffects = 64 };

}  // namespace MediaEntryKind
