/*
 * Turns video, audio and picture files into library items and finds out what they hold. An item
 * starts from a saved record or from a newly added path. Its probe reads the file into a
 * ProbeResult without touching the item, then returns a second function that writes the result
 * into the item's record and sets its state. Opening for playback is separate and goes straight to
 * the media engine.
 */
#include "media/filemediaitem.h"

#include "core/logmsgmanage.h"
#include "engine/exports/fileinfo.h"
#include "media/mediaengine.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/mediaproblem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <memory>

// With C linkage the linker cannot notice a wrong parameter list, so this line must match the
// engine's export exactly.
extern "C" PELLUMAR_API void PellumarFreeString(pellumar::BSTR text);

namespace {

QString fileNameOf(const QString& path)
{
    // Saved paths may use either separator.
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(p).fileName();
}

// Releases the strings the engine put into the record and clears each pointer, so a second call
// frees nothing twice. It walks the whole arrays rather than the reported counts, and therefore
// needs a record that was zeroed before use.
void freeInfoStrings(pellumar::FILE_INFO& info)
{
    auto drop = [](pellumar::BSTR& s) {
        if (s)
            PellumarFreeString(s);
        s = nullptr;
    };
    drop(info.fileName);
    drop(info.formatName);
    for (auto& v : info.video) {
        drop(v.codecName);
        drop(v.pixelFormat);
        drop(v.reserved);
    }
    for (auto& a : info.audio) {
        drop(a.codecName);
        drop(a.sampleFormat);
        drop(a.reserved);
        drop(a.language);
    }
}

// What one probe found; filled on the pool thread, applied on the main thread.
struct ProbeResult
{
    // The file exists and has the size held in the record.
    bool present = false;
    // The engine's file information call succeeded; the fields from duration on mean something
    // only then.
    bool probed = false;
    VMediaProblem problem;
    qint64 duration = 0;
    bool hasVideo = false;
    QString codec;
    int width = 0;
    int height = 0;
    float aspect = 1.0f;
};

} // namespace

// The reason is stored first because the operator's log line reads it back from the record, and
// the state changes last, when the reason can already be read. The technical detail goes only to
// the program's own log.
void markUnusable(VMediaItemBase& item, const VMediaProblem& problem)
{
    st_MediaInfoStru& record = item.info();
    record.excp = problem.text();
    qInfo().noquote() << "media item" << item.guid() << "cannot be used:" << problem.detail;
    VLogMsgManage::instance()->logError(
        kMediaLogModule, QCoreApplication::translate("VMediaProblem", "素材无法使用：%1（%2）").arg(item.name(), record.excp));
    item.setInitState(InitFailed);
}

VFileMediaItem::VFileMediaItem(const st_MediaInfoStru& record)
    : VCoreFileMediaItemBase(record.type, record.resourceid, QString())
{
    m_filePath = record.path;
    m_info->path = record.path;
    m_info->size = record.size;
    applyKind(record.type);
    // Audio takes neither size nor duration from the record here; its duration comes from the
    // probe.
    if (record.type == MediaType::Video) {
        m_info->width = record.width;
        m_info->height = record.height;
        m_info->duration = record.duration;
    } else if (record.type == MediaType::Picture) {
        m_info->width = record.width;
        m_info->height = record.height;
    }
    m_info->name = fileNameOf(record.path);
}

// The size measured here is what the probe later compares the file with.
VFileMediaItem::VFileMediaItem(int type, const QString& guid, const QString& path)
    : VCoreFileMediaItemBase(type, guid, QString())
{
    m_filePath = path;
    m_info->path = path;
    applyKind(type);
    m_info->name = fileNameOf(path);
    m_info->size = QFileInfo(path).size();
    setInitState(InitOpening);
}

// A type outside the three cases leaves MIME type, icon and colour as they were.
void VFileMediaItem::applyKind(int type)
{
    switch (type) {
    case MediaType::Video:
        m_mimeType = QStringLiteral("vmedia/video");
        m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_mv.png");
        m_kindColor = QColor(0, 0, 0);
        break;
    case MediaType::Audio:
        m_mimeType = QStringLiteral("vmedia/audio");
        m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_mp3.png");
        m_kindColor = QColor(101, 179, 233);
        break;
    case MediaType::Picture:
        m_mimeType = QStringLiteral("vmedia/picture");
        m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_jpg.png");
        m_kindColor = QColor(0, 0, 0);
        break;
    default:
        break;
    }
}

void VFileMediaItem::videoSize(int& width, int& height) const
{
    width = m_info->width;
    height = m_info->height;
}

// Returns 1 without opening anything when there is no engine or the object is not a file object;
// otherwise the engine's own result is passed on.
int VFileMediaItem::openCore(VEngineObject* core)
{
    auto* engine = VMediaEngine::current();
    if (!engine || !engine->isFile(core))
        return 1;
    return engine->openFile(core, m_filePath);
}

// Works in two halves: the outer function does the slow reading on copied values, and the inner
// one it returns applies the outcome to the item. The shared result carries the findings from one
// to the other.
VCoreMediaCreator::ProbeFn VFileMediaItem::makeProbe()
{
    // Copies only: the probe must not reach into the item.
    const QString filePath = m_filePath;
    const QString path = m_info->path;
    const qint64 expectedSize = m_info->size;
    const int type = m_info->type;
    return [filePath, path, expectedSize, type]() -> ApplyFn {
        QThread::msleep(10);
        auto result = std::make_shared<ProbeResult>();
        const QFileInfo file(filePath);
        // A file of another size counts as missing: with 1000 bytes in the record and 1200 on
        // disk, the item ends as SourceMissing.
        result->present = file.exists() && file.size() == expectedSize;
        if (result->present) {
            auto info = std::make_unique<pellumar::FILE_INFO>();
            // Zeroing makes every string pointer null, so freeInfoStrings can run even when the
            // call below fails or fills only part of the record.
            std::memset(info.get(), 0, sizeof(pellumar::FILE_INFO));
            if (GetFileInfo(reinterpret_cast<const char16_t*>(path.utf16()), info.get())) {
                result->probed = true;
                result->duration = info->durationMs;
                // Without a picture the sound's coding describes the file.
                if (info->videoCount <= 0 && info->audioCount > 0 && info->audio[0].codecName)
                    result->codec = QString::fromUtf16(info->audio[0].codecName);
                if (info->videoCount > 0) {
                    const auto& v = info->video[0];
                    result->hasVideo = true;
                    if (v.codecName)
                        result->codec = QString::fromUtf16(v.codecName);
                    result->width = v.width;
                    result->height = v.height;
                    // An aspect below 0.001, zero included, is taken as unset and becomes 1.0,
                    // meaning square pixels.
                    result->aspect = v.sampleAspect < 0.001f ? 1.0f : v.sampleAspect;
                }
            }
            // Must come after the last use of the engine's strings; the codec name was already
            // copied into a QString.
            freeInfoStrings(*info);
            // What the engine will not open is found out now, with its reason.
            if (!result->probed)
                result->problem = findMediaProblem(path, kProblemProbeMs);
        }
        return [result, type](VCoreMediaCreator& creator) {
            auto& item = static_cast<VFileMediaItem&>(creator);
            if (!result->present) {
                // The record stays as it was, so the saved details survive while the file is away.
                item.setSourceState(SourceMissing);
                return;
            }
            st_MediaInfoStru& record = item.info();
            // A probe that ran out of time on a busy machine says nothing about the file.
            if (!result->probed && !result->problem.usable() && !result->problem.timedOut()) {
                // Reached only when the engine failed to read the file and a definite reason was
                // found. After a timeout the code goes on, skips the record update and still marks
                // the item ready.
                markUnusable(item, result->problem);
                return;
            }
            if (result->probed) {
                record.duration = result->duration;
                // An empty codec name does not overwrite the one already in the record. For a file
                // with sound only, this field holds the audio codec.
                if (!result->codec.isEmpty())
                    record.videoCodec = result->codec;
                if (result->hasVideo) {
                    record.width = result->width;
                    record.height = result->height;
                    record.aspect = result->aspect;
                }
            }
            // Has to follow the block above: a sound file with an embedded cover can report a
            // video stream, whose size would otherwise stay in the record.
            if (type == MediaType::Audio) {
                record.width = 0;
                record.height = 0;
            } else if (type == MediaType::Picture) {
                // Replaces whatever duration was read with 60000 ms, one minute.
                record.duration = 60000;
            }
            item.setInitState(InitReady);
        };
    };
}

// The display name comes from the referPath attribute and replaces the one the constructor took
// from the path.
VMediaItemBase* createFileMediaItem(VDataPack node)
{
    st_PlainMediaInfoStru record;
    record.load(node);
    auto* item = new VFileMediaItem(record);
    item->rename(fileNameOf(node.attribute(QStringLiteral("referPath")).toString()), false);
    return item;
}

void registerFileKinds()
{
    // Both kinds share one creator, since the item takes its kind from the loaded record.
    registerMediaKind({.type = MediaType::Video, .createItem = createFileMediaItem});
    registerMediaKind({.type = MediaType::Audio, .createItem = createFileMediaItem});
}
