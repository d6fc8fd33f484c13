/*
 * Gives single-media and play-list items their reactions to engine status and transport calls, and
 * constructs the item object for a given item class. A single item remembers that its media played
 * to the end and seeks back to the start before it plays again, whether the restart comes through
 * play() or only as a playing status. A play-list item sends play, pause and seek straight to the
 * media engine while its engine object is a play list, and otherwise falls back to the single-item
 * behaviour.
 */
#include "model/programfileitemkinds.h"

#include "core/msgengine.h"
#include "media/mediaengine.h"
#include "media/playlistengine.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programcountdownitem.h"
#include "model/programlotteryitem.h"
#include "model/programofficeitem.h"
#include "model/programitem.h"

#include <QDebug>
#include <QTime>

namespace {

// Subtitle, digital clock, analogue clock, and the office documents, whose
// pages keep their aspect in whatever rect they are given (a screen they
// fill, the place of an item they replace, a page of another shape).
constexpr int kKeepAspectKinds = 0x10 | 0x800 | 0x200000 | MediaType::OfficeKinds;

// Without an engine API this gives 0, the time seekToMediaIn also passes for a seek that is not
// frame-aligned.
qint64 alignedTime(int framesAhead)
{
    VEngineApi* api = VEngineApi::current();
    return api ? api->alignedTime(framesAhead) : 0;
}

bool isCurrentEditProgram(const VProgramItem* program)
{
    VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
    return program && edit && edit->currentProgram() == program;
}

}  // namespace

// ---- single ------------------------------------------------------------------------

VProgramSingleFileItem::VProgramSingleFileItem(const QString& guid, VMediaItemBase* media, VProgramItem*,
                                               VExpiredObjContainer* container)
    : VProgramFileItemBase(guid, media, container)
{
    st_ProgramFileStru& r = fileInfo();
    // The flag is only ever switched on here, so a keepAspect already set in the record of another
    // kind stays.
    if (r.type & kKeepAspectKinds)
        r.keepAspect = true;
    r.starttime = m_playProperty.llIn;
    r.endtime = m_playProperty.llOut;
    r.playtime = mediaDuration();
}

// Clearing the flag means that a play() call and the playing status that follows it cause one seek
// between them, not two.
void VProgramSingleFileItem::restartFromBeginning()
{
    seek(0, alignedTime(1));
    m_restartPending = false;
}

void VProgramSingleFileItem::setState(int status)
{
    // Completion arms the restart, a pause leaves it armed, and a status other than playing or
    // paused disarms it. So complete, paused, playing starts again from 0, while complete,
    // stopped, playing does not seek.
    if (status == pellumar::kStatusPlayComplete) {
        m_restartPending = true;
    } else if (status == pellumar::kStatusPlaying) {
        if (m_restartPending)
            restartFromBeginning();
    } else if (status != pellumar::kStatusPaused) {
        m_restartPending = false;
    }
    VProgramFileItemBase::setState(status);
}

bool VProgramSingleFileItem::play(qint64 time)
{
    if (m_restartPending)
        restartFromBeginning();
    return VProgramFileItemBase::play(time);
}

void VProgramSingleFileItem::setAudioEnabled(bool on, bool notify)
{
    // The choice goes into the record before the engine media is looked at, so it is kept even
    // while nothing is open.
    fileInfo().enableaudio = on;
    if (!m_engineMedia)
        return;
    if (notify) {
        notifyChanged(0x4);
        postNotice(4096);
    }
    // For an item of the program now in the edit canvas only the record and the notices change;
    // its engine audio stream is left as it is.
    if (isCurrentEditProgram(program()))
        return;
    auto* engine = VMediaEngine::current();
    if (engine && engine->isFile(m_engineMedia))
        engine->enableStream(m_engineMedia, true, on);
}

void VProgramSingleFileItem::reloadCreatorMedia(VCoreMediaCreator* creator)
{
    // The cast serves the pointer comparison alone. A null creator is turned away first, so it
    // cannot match an item without media.
    if (creator && creator == static_cast<VCoreMediaCreator*>(media()))
        reloadMedia();
}

void VProgramSingleFileItem::seekToMediaIn()
{
    if (!m_media || !m_engineMedia || !(mediaType() & (1 | 2)))
        return;
    // An in point of 0 needs no seek.
    const qint64 in = m_media->defaultPlayProperty().llIn;
    if (in > 0)
        seek(in, 0);
}

// ---- play list -----------------------------------------------------------------------

VPlayListFileItem::VPlayListFileItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                                     VExpiredObjContainer* container)
    : VProgramSingleFileItem(guid, media, program, container)
{
    // Set after the base constructors have run, so the aspect test there saw the record's earlier
    // type.
    fileInfo().type = 1024;
}

void VPlayListFileItem::onMediaOpened()
{
    auto* engine = VMediaEngine::current();
    // Read before the base handling, which then runs with the engine list's real status in
    // m_state.
    if (mediaType() == MediaType::PlayList && engine && engine->isFile(m_engineMedia))
        m_state = engine->playStatus(m_engineMedia);
    VProgramFileItemBase::onMediaOpened();
}

void VPlayListFileItem::mediaInfoChanged()
{
    if (m_engineMedia)
        onMediaOpened();
    m_firstOpenDone = true;
}

void VPlayListFileItem::setState(int status)
{
    if (status == pellumar::kStatusOpened || status > pellumar::kStatusOpenFailed)
        m_firstOpenDone = true;
    // Goes past VProgramSingleFileItem::setState on purpose of its own rule: a play list never
    // arms the restart flag, so no seek to 0 precedes its next play.
    VProgramFileItemBase::setState(status);
}

qint64 VPlayListFileItem::playDuration() const
{
    return record().playtime;
}

qint64 VPlayListFileItem::position()
{
    auto* engine = VMediaEngine::current();
    qint64 at = 0;
    VPlayListEngine* lists = VPlayListEngine::current();
    // A position counts only for an object one of the two engines knows and when the query does
    // not fail; otherwise the answer is 0.
    if (engine && (engine->isFile(m_engineMedia) || (lists && lists->isPlayList(m_engineMedia))) &&
        engine->currentPosition(m_engineMedia, at) >= 0)
        return at;
    return 0;
}

VEngineObject* VPlayListFileItem::enginePlayList() const
{
    // Null here sends play, pause and seek to the single-item versions.
    VPlayListEngine* lists = VPlayListEngine::current();
    return lists && m_engineMedia && lists->isPlayList(m_engineMedia) ? m_engineMedia : nullptr;
}

bool VPlayListFileItem::play(qint64 time)
{
    VEngineObject* list = enginePlayList();
    auto* engine = VMediaEngine::current();
    if (!list || !engine)
        return VProgramSingleFileItem::play(time);
    engine->play(list, time);
    return true;
}

bool VPlayListFileItem::pause(qint64 time)
{
    VEngineObject* list = enginePlayList();
    auto* engine = VMediaEngine::current();
    if (!list || !engine)
        return VProgramSingleFileItem::pause(time);
    engine->pause(list, time);
    return true;
}

bool VPlayListFileItem::seek(qint64 position, qint64 time)
{
    VEngineObject* list = enginePlayList();
    auto* engine = VMediaEngine::current();
    if (!list || !engine)
        return VProgramSingleFileItem::seek(position, time);
    // A refused seek shows in m_seekFailed, not in the return value, which is true whenever the
    // list was addressed.
    m_seekFailed = engine->seek(list, position, time) < 0;
    return true;
}

// ---- the maker -----------------------------------------------------------------------

VProgramFileItemBase* makeFileItemOfClass(E_FileItemClass cls, const QString& guid, VMediaItemBase* media,
                                          VProgramItem* program, VExpiredObjContainer* container)
{
    // The caller gets a plain new object. A value outside the listed classes falls through to the
    // null at the end.
    switch (cls) {
    case E_FileItemClass::Virtual:
        return new VProgramVirtualFileItem(guid, media, program, container);
    case E_FileItemClass::PlayList:
        return new VPlayListFileItem(guid, media, program, container);
    case E_FileItemClass::Single:
        return new VProgramSingleFileItem(guid, media, program, container);
    case E_FileItemClass::CountDown:
        return new VProgramCountDownItem(guid, media, program, container);
    case E_FileItemClass::Lottery:
        return new VProgramLotteryItem(guid, media, program, container);
    case E_FileItemClass::Office:
        return new VProgramOfficeFileItem(guid, media, program, container);
    case E_FileItemClass::Device:
        qWarning() << "VProgramManager: media kind" << (media ? media->type() : 0)
                   << "is shown as a single-media item (no item class of its own in this build)";
        return new VProgramSingleFileItem(guid, media, program, container);
    }
    return nullptr;
}
