#pragma once
// The settings of an analogue clock as they travel with the clock setting
// command: a pack node with ten keys (font text, colour texts, fixed text and
// display flags).

#include "media/mediainfo.h"

#include <QFont>

struct st_SimulateClockMediaStru final : st_MediaInfoStru
{
    struct _SimulateClockInfo
    {
        QFont font;
        VColorRecord hourHandColor{255, 255, 0, 0};
        VColorRecord minuteHandColor{255, 0, 255, 0};
        VColorRecord secondHandColor{255, 0, 0, 255};
        VColorRecord secondPointColor{255, 0, 255, 0};
        VColorRecord minutePointColor{255, 255, 0, 0};
        QString fixedText;
        VColorRecord backColor{0, 0, 0, 0};
        VColorRecord fontColor{255, 255, 255, 255};
        int state = 11;

        _SimulateClockInfo();
        virtual ~_SimulateClockInfo() = default;
        virtual void save(VDataPack node) const;
        virtual void load(const VDataPack& node);
    };
};

// The font as the toolkit's serialised form in Base64 (Latin-1 text), and back;
// text that holds no font gives the default font.
QString fontToText(const QFont& font);
QFont fontFromText(const QString& text);
