#pragma once
// The settings of a subtitle (text, font, colours, alignment, display area and
// scrolling) and the subtitle's description record. The settings travel as
// attributes of a pack node, in the record and in the commands that carry them.

#include "media/mediainfo.h"

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>

struct st_SubtitleMediaStru final : st_MediaInfoStru
{
    struct _SubtitleProp
    {
        QString text;
        QFont font;
        QColor frontColor{255, 255, 255, 255};
        QColor bkColor{0, 0, 0, 0};
        int align = 1;     // Qt::AlignLeft 1, AlignRight 2, AlignHCenter 4
        int valign = 128;  // Qt::AlignTop 32, AlignBottom 64, AlignVCenter 128
        int areaWidth = 0;
        int areaHeight = 0;
        bool editing = false;  // the editor's working flag; never stored
        bool setFixedArea = false;
        int scrollSpeed = 1;
        int scrollDirection = 0;  // 0 still, 1/2 horizontal, 3/4 vertical
        qint64 duration = 60000;  // not stored

        _SubtitleProp();
        _SubtitleProp(const _SubtitleProp&) = default;
        _SubtitleProp& operator=(const _SubtitleProp&) = default;
        virtual ~_SubtitleProp() = default;
        void copy(const _SubtitleProp& other) { *this = other; }

        // Appends the eleven stored keys to the node.
        virtual void save(VDataPack node) const;
        // Reads them back: a colour of fewer than four parts is opaque black,
        // parts that are no number count as 0; missing numbers give 0, a
        // missing text an empty one. The editor flag and the duration stay.
        void load(const VDataPack& node);
        // Reads only the stored keys the node holds; the others keep their values.
        void loadPresent(const VDataPack& node);
        // Whether the stored keys are equal (the editor flag and the duration are not stored).
        bool sameStored(const _SubtitleProp& other) const;
    };

    _SubtitleProp prop;

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
};

// A new subtitle record (the record factory of media-type flag 16).
std::shared_ptr<st_MediaInfoStru> createSubtitleMediaInfo();

// The settings as they travel between the library's pages and its commands
// (an invalid QVariant stands for the settings of a new subtitle).
Q_DECLARE_METATYPE(st_SubtitleMediaStru::_SubtitleProp)

// What a subtitle may hold at most: characters of text, points (or pixels) of
// font size, pixels of display area and of scroll step.
constexpr int kMaxSubtitleText = 32768;
constexpr int kMaxSubtitleFontSize = 2000;
constexpr int kMaxSubtitleArea = 16384;

// What is wrong with subtitle settings that came from elsewhere (a node as
// _SubtitleProp::save writes it): a value of the wrong kind, a text, font,
// area or scroll value beyond what a subtitle may hold, an unknown scroll
// direction or alignment. Empty when nothing is; missing keys are no fault.
QString subtitleSettingsProblem(const VDataPack& node);
