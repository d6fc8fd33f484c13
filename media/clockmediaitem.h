#pragma once
// The digital clock: a generated media kind that draws the current date and
// time (with optional lunar date, weekday and prefix, shifted by a day and a
// time difference) into a picture the engine shows as a memory image. The
// count-down item keeps its settings in the same value forms (colour texts,
// fonts as Base64 text).

#include "media/corebases.h"
#include "media/mediainfo.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <mutex>
#include <QTime>

#include <atomic>
#include <memory>

// The value forms shared by the clock and count-down records.
namespace ClockValues {
QString colorText(const QColor& color);
// Fewer than four parts give opaque black.
QColor colorOf(const QString& text);
// "true"/"false" texts, numbers and flags alike.
bool flagOf(const QVariant& value);
// The largest side of a text picture (the engine's limit for memory images).
constexpr int kMaxTextImageSide = 16384;
// A picture for drawing text on any thread, at the resolution (96 dpi) point
// sizes are measured in; a null picture past kMaxTextImageSide.
QImage textImage(int width, int height);
// Paints text on a transparent-capable background: the background replaces the
// pixels, the text is drawn in the colour and font, centred in rect.
void paintText(QImage& image, const QColor& background, const QColor& textColor, const QFont& font,
               const QList<QPair<QRect, QString>>& texts);
}  // namespace ClockValues

struct st_ClockMediaStru final : st_MediaInfoStru
{
    struct _ClockInfo
    {
        bool _bDate = true;
        bool _bTime = true;
        bool _bLunarDate = true;
        bool _bWeek = false;
        bool _bHalfDay = false;
        bool _bMultiLine = false;
        QString _fmtOfDate;
        QString _fmtOfTime = QStringLiteral("hh:mm:ss");
        QString _prefixStr;
        QFont font;
        QColor _color;
        QColor _bkgColor;
        int _iWidth = 686;
        int _iHeight = 88;
        int _iDayDiff = 0;
        QTime _timeDiff{0, 0, 0};
        bool _bAdvance = true;

        _ClockInfo();
        // The settings of a new clock item.
        static _ClockInfo newClock();
        bool operator==(const _ClockInfo& other) const;
    };

    _ClockInfo info;

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
    // The settings' own keys, as the clock setting command carries them.
    static void saveInfo(VDataPack node, const _ClockInfo& info);
    static void loadInfo(const VDataPack& node, _ClockInfo& info);
};

class VClockMediaItem : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    VClockMediaItem(int type, const QString& guid, const QString& name);

    void save(VDataPack node) override;
    QImage currentImage(bool flag) const override;
    // The clock is as large as the picture it draws: an opened engine object
    // makes it ready but does not give it the size the engine last saw.
    void onCoreEvent(VEngineObject* core, int code) override;

    // Takes the settings, draws once and tells the users the new size.
    void applySettings(const st_ClockMediaStru::_ClockInfo& settings);
    // A copy of the working settings.
    st_ClockMediaStru::_ClockInfo clockInfo() const;

    // The clock's text at the moment now.
    static QString displayText(const st_ClockMediaStru::_ClockInfo& settings, const QDateTime& now);
    // Draws the text of now into out; sets the size-changed flag's state.
    void drawClock(QImage& out, const QDateTime& now) const;

    // How long a picture request waits after drawing (ms); the engine asks about
    // five pictures a second.
    static constexpr int kPaceMs = 200;

protected:
    // Draws the clock into an image; nothing in the base kind.
    virtual void drawAt(QImage& out, const QDateTime& now) const;
    void applyDrawnSize(const QImage& image);

    std::shared_ptr<st_ClockMediaStru> m_record;
    mutable std::mutex m_settingsMutex;  // guards m_settings (the engine's thread draws from it)
    st_ClockMediaStru::_ClockInfo m_settings;
    mutable std::atomic<bool> m_sizeChanged{true};
    mutable std::atomic<int> m_lastWidth{-1};
    int m_clockKind = 0;
};

class VNumClockMediaItem final : public VClockMediaItem
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 2048;
    explicit VNumClockMediaItem(const QString& guid);

protected:
    void drawAt(QImage& out, const QDateTime& now) const override;
};

// The creator of digital clocks from a saved "file" node.
VMediaItemBase* createNumClockMediaItem(VDataPack node);
