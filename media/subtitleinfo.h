#pragma once
// The settings of a subtitle (text, font, colours, alignment, display area and
// scrolling) and the subtitle's description record. The settings travel as
// attributes of a pack node, in the record and in the commands that carry them.

#include "media/mediainfo.h"

#include <QColor>
#include <QFont>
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
        // Whether the stored keys are equal (the editor flag and the duration are not stored).
        bool sameStored(const _SubtitleProp& other) const;
    };

    _SubtitleProp prop;

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
};

// A new subtitle record (the record factory of media-type flag 16).
std::shared_ptr<st_MediaInfoStru> createSubtitleMediaInfo();
