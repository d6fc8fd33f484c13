// The playback file of the USB export, "P_project.json": built from the
// preplan group of the media library on the GUI thread when the run starts,
// written before any medium is copied. Objects are written with sorted keys
// and four spaces of indentation; ids lose their braces (the program's own id
// excepted); media paths name the copies inside the export folder; colours
// are signed 32-bit ARGB numbers.
#include "dialogs/usbexport.h"

#include "core/programrecords.h"
#include "media/clockmediaitem.h"
#include "media/imagemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/playlistmediaitem.h"
#include "media/preplanmediaitem.h"
#include "media/simulateclockinfo.h"
#include "media/simulateclockmediaitem.h"
#include "media/subtitlemediaitem.h"
#include "model/projectmanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>

namespace {

namespace Kind {
// Bit values, so several kinds can be tested at once with a mask. kExportedKinds is their sum: 0x1
// + 0x2 + 0x4 + 0x10 = 0x17, 0x400 + 0x800 = 0xc00 and 0x100000 + 0x200000 = 0x300000, together
// 0x300c17. A new kind needs its bit in that mask too, or buildPrograms skips its entries.
enum : int {
    Video = 0x1,
    Audio = 0x2,
    Picture = 0x4,
    Subtitle = 0x10,
    PlayList = 0x400,
    DigitalClock = 0x800,
    Weather = 0x100000,
    AnalogClock = 0x200000,
};
}  // namespace Kind

// The file entries that become windows: video, audio, picture, subtitle, play
// list, digital clock, weather and analog clock.
constexpr int kExportedKinds = 0x300c17;

// The device's own media types.
constexpr int kDeviceMovie = 1;
// These numbers go into the "type" of media records, while the "type" of a play list's file record
// carries the Kind bit unchanged. A picture is therefore 4 in its file record and 2 in its media
// record, where 4 stands for a subtitle.
constexpr int kDevicePicture = 2;
constexpr int kDeviceSubtitle = 4;
constexpr int kDeviceDigitalClock = 6;
constexpr int kDeviceAnalogClock = 7;

// The id is taken by value, so the caller keeps its braces: "{ab-1}" gives "ab-1". Library lookups
// use the id with its braces, so strip only what is written to the file.
QString stripBraces(QString id)
{
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id;
}

// 32 lower-case hexadecimal digits of the whole file; empty when it cannot be read.
QString md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// The subtitle and clock records store this text as a string value, so a reader has to parse the
// "property" string a second time to get at its keys.
QString indented(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Each channel is masked to 8 bits, so an out-of-range one cannot spill into its neighbour. The
// shifts are done unsigned because an alpha of 128 or more reaches the sign bit. Opaque white
// becomes 0xffffffff, that is -1, and opaque black 0xff000000, that is -16777216.
qint32 argbValue(int alpha, int red, int green, int blue)
{
    return qint32((quint32(alpha & 0xff) << 24) | (quint32(red & 0xff) << 16) | (quint32(green & 0xff) << 8)
                  | quint32(blue & 0xff));
}

qint32 colorOfRecord(const VColorRecord& color)
{
    return argbValue(color.alpha, color.red, color.green, color.blue);
}

// No screen conversion takes place here, unlike in subtitleTextSize: a clock font of 12 points is
// written as 12.
double pointSize(const QFont& font)
{
    return font.pointSizeF();
}

}  // namespace

qint32 VExportWidget2USB::colorValue(const QColor& color)
{
    return argbValue(color.alpha(), color.red(), color.green(), color.blue());
}

// Points become pixels as points * dpi / 72: 12 points at 96 dpi give 16. Qt reports a point size
// of -1 for a font set in pixels, which the first test catches. Zero dpi is what subtitleRecord
// passes when there is no primary screen.
double VExportWidget2USB::subtitleTextSize(const QFont& font, double dotsPerInch)
{
    // A font sized in pixels is already in the device's unit.
    if (font.pointSizeF() <= 0)
        return font.pixelSize();
    if (dotsPerInch <= 0)
        return float(font.pointSizeF());
    return float(float(font.pointSizeF()) * float(dotsPerInch) / 72.0f);
}

QString VExportWidget2USB::jsonMediaPath(const QString& path)
{
    // The one rule the copy names its files by, so the file always names the copy.
    return VProjectManager::exportMirrorPath(path);
}

// Both the copy list and the "path" of the media records ask this method, and they have to keep
// sharing it for a record to name the file that is copied. A reduced copy is taken only if it is
// on disk at the time of the call; a picture flagged as optimized whose copy is missing falls back
// to its own file.
QString VExportWidget2USB::copiedFile(VMediaItemBase* item)
{
    if (item->type() == Kind::Picture)
        if (auto* picture = qobject_cast<VImageMediaItem*>(item); picture && picture->isPictureOptimized()) {
            const QString copy = picture->optimizedPath();
            if (!copy.isEmpty() && QFileInfo::exists(copy))
                return copy;
        }
    return item->path();
}

// ---- programs, windows and play lists ------------------------------------------------------

void VExportWidget2USB::buildPrograms(VMediaGroup* group)
{
    if (!group)
        return;
    VMediaManager* library = VMediaManager::instance();
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            buildPrograms(static_cast<VMediaGroup*>(node));
            continue;
        }
        auto* preplan = dynamic_cast<VPrePlanMediaItem*>(node);
        if (!preplan)
            continue;
        QJsonObject program{{QStringLiteral("name"), preplan->info().name},
                            {QStringLiteral("id"), preplan->info().resourceid}};
        const QList<std::shared_ptr<st_ProgramFileStru>> files = preplan->mediaFiles();
        QJsonArray windows;
        // The index counts every entry, the skipped ones included, and goes out as
        // "displayMediaPosition". With one skipped entry between two exported ones the windows get
        // 0 and 2: the numbers keep the order of the preplan's list but may have gaps.
        for (int index = 0; index < files.size(); ++index) {
            const st_ProgramFileStru& entry = *files.at(index);
            if (!(entry.type & kExportedKinds))
                continue;
            // The new id ties the window to its play list: the same value becomes the window's
            // "playlistid" and the list's "id". It is made afresh on each run, so two exports of
            // the same preplan differ in these ids.
            const QString playlistId = stripBraces(VSafeObjectRegistry::createGuid());
            const PointRect& at = entry.position;
            windows.append(QJsonObject{{QStringLiteral("id"), stripBraces(entry.resourceid)},
                                       {QStringLiteral("playlistid"), playlistId},
                                       {QStringLiteral("displayMediaPosition"), index},
                                       {QStringLiteral("x"), int(at.ltx)},
                                       {QStringLiteral("y"), int(at.lty)},
                                       {QStringLiteral("width"), int(at.rtx - at.ltx)},
                                       {QStringLiteral("height"), int(at.lby - at.lty)}});
            QJsonArray playlistFiles;
            // A play list entry expands into one file record per list entry. If the library does
            // not return a play list item for the id, the window still stands and its play list
            // has no files.
            if (entry.type == Kind::PlayList) {
                if (auto* list = qobject_cast<VPlayListMediaItem*>(library->getMediaItem(entry.resourceid)))
                    for (const VPlayListMediaItem::EntryPtr& item : list->entries()) {
                        if (!item)
                            continue;
                        VMediaItemBase* media = item->media.data();
                        // The medium's own id is preferred. When the pointer is null, the id
                        // stored in the list entry stands in and the record is written with an
                        // empty name.
                        const QString mediaId = media ? media->info().resourceid : item->resourceid;
                        playlistEntryRecord(playlistFiles, entry, media, mediaId, item->playTime);
                        m_references << mediaId;
                    }
            } else {
                fileRecord(playlistFiles, entry);
            }
            // The ids are gathered with braces and with repeats; writeProjectJson removes the
            // repeats and looks each one up. A play list's own id is gathered as well, though the
            // type switch there has no case for that kind.
            m_references << entry.resourceid;
            m_playlists.append(
                QJsonObject{{QStringLiteral("id"), playlistId}, {QStringLiteral("files"), playlistFiles}});
        }
        // A preplan without file entries gets no "windows" key at all, while one whose entries
        // were all skipped gets an empty array.
        if (!files.isEmpty())
            program.insert(QStringLiteral("windows"), windows);
        m_programs.append(program);
    }
}

void VExportWidget2USB::fileRecord(QJsonArray& files, const st_ProgramFileStru& entry)
{
    files.append(QJsonObject{{QStringLiteral("name"), entry.name},
                             {QStringLiteral("mediaid"), stripBraces(entry.resourceid)},
                             {QStringLiteral("starttime"), double(entry.starttime)},
                             {QStringLiteral("endtime"), double(entry.endtime)},
                             {QStringLiteral("playtime"), double(entry.playtime)},
                             {QStringLiteral("type"), entry.type},
                             {QStringLiteral("fangle"), double(entry.angle)},
                             {QStringLiteral("playcount"), entry.playCount},
                             {QStringLiteral("enableaudio"), entry.enableaudio},
                             {QStringLiteral("keepaspect"), entry.keepAspect},
                             {QStringLiteral("enableTimeCut"), entry.enableTimeCut}});
}

void VExportWidget2USB::playlistEntryRecord(QJsonArray& files, const st_ProgramFileStru& entry,
                                            VMediaItemBase* media, const QString& mediaId, qint64 playTime)
{
    // The entry's own medium and duration; the rest is the play list's file entry.
    QJsonArray one;
    // fileRecord can only append, so the record is built in a throwaway array, taken out and
    // changed. insert() replaces an existing key: "name", "mediaid" and "playtime" become the list
    // entry's own, while the start and end times, angle, play count and type (0x400, written as
    // 1024) stay those of the play list's file entry.
    fileRecord(one, entry);
    QJsonObject record = one.first().toObject();
    record.insert(QStringLiteral("name"), media ? media->info().name : QString());
    record.insert(QStringLiteral("mediaid"), stripBraces(mediaId));
    record.insert(QStringLiteral("playtime"), double(playTime));
    files.append(record);
}

// ---- media records -------------------------------------------------------------------------

void VExportWidget2USB::videoRecord(VMediaItemBase* item)
{
    const st_MediaInfoStru& info = item->info();
    m_medias.append(QJsonObject{{QStringLiteral("name"), info.name},
                                {QStringLiteral("path"), jsonMediaPath(copiedFile(item))},
                                {QStringLiteral("id"), stripBraces(info.resourceid)},
                                {QStringLiteral("width"), info.width},
                                {QStringLiteral("height"), info.height},
                                {QStringLiteral("duration"), double(info.duration)},
                                {QStringLiteral("type"), kDeviceMovie},
                                {QStringLiteral("size"), double(info.size)}});
}

// Audio shares device type 1 with video. The records differ in that this one has an "md5" and no
// "width" or "height". The hash reads the whole file before the method returns.
void VExportWidget2USB::audioRecord(VMediaItemBase* item)
{
    const st_MediaInfoStru& info = item->info();
    m_medias.append(QJsonObject{{QStringLiteral("name"), info.name},
                                {QStringLiteral("path"), jsonMediaPath(copiedFile(item))},
                                {QStringLiteral("id"), stripBraces(info.resourceid)},
                                {QStringLiteral("duration"), double(info.duration)},
                                {QStringLiteral("type"), kDeviceMovie},
                                {QStringLiteral("size"), double(info.size)},
                                {QStringLiteral("md5"), md5Of(item->path())}});
}

void VExportWidget2USB::pictureRecord(VMediaItemBase* item)
{
    // "path" names the file that is copied; "md5" is always of the picture's own file.
    const st_MediaInfoStru& info = item->info();
    m_medias.append(QJsonObject{{QStringLiteral("name"), info.name},
                                {QStringLiteral("path"), jsonMediaPath(copiedFile(item))},
                                {QStringLiteral("id"), stripBraces(info.resourceid)},
                                {QStringLiteral("duration"), double(info.duration)},
                                {QStringLiteral("type"), kDevicePicture},
                                {QStringLiteral("size"), double(info.size)},
                                {QStringLiteral("md5"), md5Of(item->path())}});
}

void VExportWidget2USB::subtitleRecord(VMediaItemBase* item)
{
    // The cast gives null when the object's class does not match its type number. The medium then
    // gets no record, although a play list may still name its id.
    auto* subtitle = qobject_cast<VSubtitleMediaItem*>(item);
    if (!subtitle)
        return;
    const st_SubtitleMediaStru::_SubtitleProp& settings = subtitle->settings();
    // The text size depends on the screen of the machine that exports: the same 12 point subtitle
    // is written as 16 at 96 dpi and as 24 at 144 dpi.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QJsonObject property{
        {QStringLiteral("content"), settings.text},
        {QStringLiteral("backgroundColor"), colorValue(settings.bkColor)},
        {QStringLiteral("textColor"), colorValue(settings.frontColor)},
        {QStringLiteral("family"), settings.font.family()},
        {QStringLiteral("textSize"), subtitleTextSize(settings.font, screen ? screen->logicalDotsPerInchX() : 0)},
        {QStringLiteral("isBold"), settings.font.bold()},
        {QStringLiteral("isItalic"), settings.font.italic()},
        {QStringLiteral("underLine"), settings.font.underline()},
        {QStringLiteral("halign"), settings.align},
        {QStringLiteral("valign"), settings.valign},
        {QStringLiteral("scrollDirection"), settings.scrollDirection},
        {QStringLiteral("scrollSpeed"), settings.scrollSpeed},
        {QStringLiteral("scrollMode"), 1},
        {QStringLiteral("singleLine"), true}};
    int realWidth = 0;
    int realHeight = 0;
    subtitle->textImage().size(&realWidth, &realHeight);
    const st_MediaInfoStru& info = item->info();
    m_medias.append(QJsonObject{{QStringLiteral("name"), info.name},
                                {QStringLiteral("id"), stripBraces(info.resourceid)},
                                {QStringLiteral("realwidth"), realWidth},
                                {QStringLiteral("realheight"), realHeight},
                                {QStringLiteral("width"), info.width},
                                {QStringLiteral("height"), info.height},
                                {QStringLiteral("duration"), double(info.duration)},
                                {QStringLiteral("type"), kDeviceSubtitle},
                                {QStringLiteral("property"), indented(property)}});
}

void VExportWidget2USB::digitalClockRecord(VMediaItemBase* item)
{
    auto* clock = qobject_cast<VClockMediaItem*>(item);
    if (!clock)
        return;
    const st_ClockMediaStru::_ClockInfo settings = clock->clockInfo();
    // "style" joins the date and time formats with one space: "yyyy-MM-dd" and "HH:mm" become
    // "yyyy-MM-dd HH:mm". "singleLine" is the inverse of the stored multi-line flag.
    const QJsonObject property{
        {QStringLiteral("gravity"), 17},
        {QStringLiteral("singleLine"), !settings._bMultiLine},
        {QStringLiteral("style"), settings._fmtOfDate + QLatin1Char(' ') + settings._fmtOfTime},
        {QStringLiteral("textColor"), colorValue(settings._color)},
        {QStringLiteral("backColor"), colorValue(settings._bkgColor)},
        {QStringLiteral("textSize"), pointSize(settings.font)}};
    const st_MediaInfoStru& info = item->info();
    m_medias.append(QJsonObject{{QStringLiteral("id"), stripBraces(info.resourceid)},
                                {QStringLiteral("duration"), double(info.duration)},
                                {QStringLiteral("type"), kDeviceDigitalClock},
                                {QStringLiteral("size"), double(info.size)},
                                {QStringLiteral("property"), indented(property)}});
}

void VExportWidget2USB::analogClockRecord(VMediaItemBase* item)
{
    auto* clock = qobject_cast<VSimulateClockMediaItem*>(item);
    if (!clock)
        return;
    const st_SimulateClockMediaStru::_SimulateClockInfo settings = clock->clockInfo();
    const QJsonObject property{{QStringLiteral("hourHandColor"), colorOfRecord(settings.hourHandColor)},
                               {QStringLiteral("hourCircleColor"), colorOfRecord(settings.minutePointColor)},
                               {QStringLiteral("minCircleColor"), colorOfRecord(settings.secondPointColor)},
                               {QStringLiteral("minHandColor"), colorOfRecord(settings.minuteHandColor)},
                               {QStringLiteral("secHandColor"), colorOfRecord(settings.secondHandColor)},
                               {QStringLiteral("showText"), !settings.fixedText.isEmpty()},
                               {QStringLiteral("textColor"), colorOfRecord(settings.fontColor)},
                               {QStringLiteral("textSize"), pointSize(settings.font)}};
    const st_MediaInfoStru& info = item->info();
    m_medias.append(QJsonObject{{QStringLiteral("id"), stripBraces(info.resourceid)},
                                {QStringLiteral("duration"), double(info.duration)},
                                {QStringLiteral("type"), kDeviceAnalogClock},
                                {QStringLiteral("size"), double(info.size)},
                                {QStringLiteral("property"), indented(property)}});
}

// ---- the whole file ------------------------------------------------------------------------

QString VExportWidget2USB::writeProjectJson()
{
    // insert() stores the array as it is at this moment, so buildPrograms has to be finished
    // before this method is called. For the same reason "medias" goes in only after the loop below
    // has filled it.
    m_document.insert(QStringLiteral("programlist"), m_programs);
    m_document.insert(QStringLiteral("playlists"), m_playlists);
    // A medium is gathered once for each use; [A, B, A] shrinks to [A, B], so it is copied and
    // recorded once. The first appearance decides its place.
    m_references.removeDuplicates();

    VMediaManager* library = VMediaManager::instance();
    m_copyList.clear();
    for (const QString& id : qAsConst(m_references)) {
        VMediaItemBase* item = library->getMediaItem(id);
        // Ids the library does not know are skipped in both loops. An item without a path has
        // nothing to copy but can still get a record below.
        if (item && !item->path().isEmpty())
            m_copyList << copiedFile(item);
    }
    for (const QString& id : qAsConst(m_references)) {
        VMediaItemBase* item = library->getMediaItem(id);
        if (!item)
            continue;
        switch (item->type()) {
        case Kind::Video:
            videoRecord(item);
            break;
        case Kind::Audio:
            audioRecord(item);
            break;
        case Kind::Picture:
            pictureRecord(item);
            break;
        case Kind::Subtitle:
            subtitleRecord(item);
            break;
        case Kind::DigitalClock:
            digitalClockRecord(item);
            break;
        case Kind::AnalogClock:
            analogClockRecord(item);
            break;
        // Play lists and weather items end here: they have windows and file entries, but no media
        // record.
        default:
            break;
        }
    }
    m_document.insert(QStringLiteral("medias"), m_medias);

    QString error;
    // The text returned on failure is what keeps setData from starting the copy. arg() with two
    // arguments fills both places in one pass, so a "%2" inside the path is not mistaken for a
    // marker.
    if (!writeExportFile(m_playbackFile, QJsonDocument(m_document).toJson(QJsonDocument::Indented), &error))
        return tr("%1 写入失败：%2").arg(QDir::toNativeSeparators(m_playbackFile), error);
    return QString();
}
