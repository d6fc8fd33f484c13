// The tile view's bus messages: settings requests, scheduled preplans, the
// interface lock, the project closing, batch additions and the badges of the
// preplan on output ("Use") and of the pending one ("UsePreMode").
#include "panels/medialib/mediaplaycontainer.h"

#include "commands/preplaninvoker.h"
#include "commands/programcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/engineapi.h"
#include "model/programmanager.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "panels/medialib/tilegroupitems.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QGridLayout>
#include <QMutexLocker>

#include <memory>
#include <utility>

using namespace MediaLib;

namespace {

constexpr int kPrePlanGroup = 8;
const QString kInUse = QStringLiteral("Use");
const QString kPending = QStringLiteral("UsePreMode");

// Each id has its own case in customEvent, so a new message needs an entry in both places.
constexpr int kSubscribedIds[] = {
    MsgId::OpenMediaSettings, MsgId::ScheduledPreplanDue, MsgId::UiLockChanged, MsgId::ProjectCloseStarted,
    MsgId::ProjectLoadFinished, MsgId::MediaLibraryLoadStarted, MsgId::MediaLibraryLoaded, MsgId::MediaBatchAddStarted, MsgId::MediaBatchAddFinished, MsgId::PreplanPreOpen,
    MsgId::PreeditOutputDone, MsgId::OutputCopiedToPreedit,
};

bool setting(const char* key)
{
    return VConfiger::instance()->getBool(QLatin1String(key));
}

// Runs a preplan hook of the preplan group list, logging once when it is unset.
void callPrePlanHook(const std::function<void(VPrePlanMediaItem*)>& hook, VPrePlanMediaItem* preplan, const char* what)
{
    if (hook) {
        hook(preplan);
        return;
    }
    // Shared by all containers and keyed by the hook's text, so each distinct text is logged once
    // per run.
    static QSet<QString> said;
    if (!said.contains(QLatin1String(what))) {
        said.insert(QLatin1String(what));
        qWarning() << "VMediaPlayContainer: the preplan group list is not connected:" << what;
    }
}

} // namespace

void VMediaPlayContainer::subscribeMessages()
{
    for (int id : kSubscribedIds)
        VMsgEngine::instance()->subscribe(this, id);
}

void VMediaPlayContainer::setBadgeAll(const QString& text, VMediaItemBase* except)
{
    // Without an exception every tile is set, including one that has no item; comparing against
    // null alone would skip that tile.
    for (VMediaPlayerWidget* tile : tiles())
        if (!except || tile->mediaItem() != except)
            tile->setBadgeText(text);
}

void VMediaPlayContainer::setBadge(VMediaItemBase* item, const QString& text)
{
    // An item with no tile in this view is passed over, so callers need not check whether a
    // preplan is currently shown.
    if (VMediaPlayerWidget* tile = tileOf(item))
        tile->setBadgeText(text);
}

void VMediaPlayContainer::customEvent(QEvent* event)
{
    VMediaManager* media = VMediaManager::instance();
    switch (int(event->type())) {
    case MsgId::OpenMediaSettings:
        // The item comes from the message; without a tile for it here, the request is ignored.
        if (VMediaPlayerWidget* tile = tileOf(VMsgEngine::anyData(MsgId::OpenMediaSettings, event)))
            tile->onMenuItemTriggered(1386);
        break;
    case MsgId::ScheduledPreplanDue:
        onScheduledPrePlan(QString::fromLocal8Bit(VMsgEngine::textOf(MsgId::ScheduledPreplanDue, event).c_str()));
        break;
    case MsgId::UiLockChanged:
        // The message serves only as a signal. The state itself is read from the configuration,
        // and m_locked stays false until the first such message.
        m_locked = setting("RT_Locked");
        break;
    case MsgId::ProjectCloseStarted:
    case MsgId::MediaLibraryLoadStarted:
        // Both starts hold the layout, and either MediaLibraryLoaded or ProjectLoadFinished
        // releases it.
        holdLayout();
        break;
    case MsgId::ProjectLoadFinished:
        // The tiles go while the layout is still held, so the release afterwards works on the
        // emptied view.
        onProjectClosed();
        releaseLayout();
        break;
    case MsgId::MediaLibraryLoaded:
        releaseLayout();
        if (m_group && m_group->type() == kPrePlanGroup) {
            for (VMediaPlayerWidget* tile : tiles()) {
                VPrePlanMediaItem* preplan = asPrePlan(tile->mediaItem());
                // Badges are not kept across a load, so the mark is rebuilt from the preplan's own
                // bits. The first match ends the search, which leaves at most one tile marked
                // here.
                if (preplan && (preplan->usingBits() & VPrePlanMediaItem::OutputPreOpened)) {
                    tile->setBadgeText(kInUse);
                    break;
                }
            }
        }
        break;
    case MsgId::MediaBatchAddStarted:
        if (m_group && m_group->type() != kPrePlanGroup) {
            m_addTile->hide();
            // Taking the widget out of the layout does not delete it, so m_addTile stays valid and
            // can be placed again.
            m_mediaLayout->removeWidget(m_addTile);
        }
        break;
    case MsgId::MediaBatchAddFinished:
        // True when the type has a bit outside 0x18. The preplan type 8 gives 0 and skips the
        // layout, while a type of 4 would run it.
        if (m_group && (m_group->type() & ~0x18))
            layoutTiles();
        break;
    case MsgId::PreplanPreOpen: {
        std::pair<VPrePlanMediaItem*, bool> payload{nullptr, false};
        // The payload is typed, and a mismatch throws. Catching it here keeps the exception out of
        // Qt's event loop and leaves the badges as they were.
        try {
            payload = VMsgEngine::anyData(MsgId::PreplanPreOpen, event);
        } catch (const Any::bad_cast_exception&) {
            qWarning() << "VMediaPlayContainer: pre-open message without its preplan";
            break;
        }
        onPrePlanPreOpened(payload.first, payload.second);
        break;
    }
    case MsgId::PreeditOutputDone:
        // The order matters: everything is cleared first, and "Use" is written last so that it
        // wins when the pending and the current preplan are the same.
        setBadgeAll(QString());
        setBadge(media->pendingPrePlan(), kPending);
        setBadge(media->currentPrePlan(), kInUse);
        VMsgEngine::instance()->postMessage(MsgId::PreplanMarksChanged, false);
        break;
    case MsgId::OutputCopiedToPreedit: {
        VPrePlanMediaItem* current = media->currentPrePlan();
        // The output preplan becomes the pending one as well, so other preplans with a tile here
        // lose their pre-opened state. With no current preplan, that applies to all of them.
        media->setPendingPrePlan(current);
        setBadgeAll(QString());
        for (VMediaPlayerWidget* tile : tiles()) {
            VPrePlanMediaItem* preplan = asPrePlan(tile->mediaItem());
            if (preplan && preplan != current)
                preplan->setPreOpened(false);
        }
        setBadge(current, kInUse);
        break;
    }
    default:
        VMediaContainerBase::customEvent(event);
        break;
    }
}

void VMediaPlayContainer::onPrePlanPreOpened(VPrePlanMediaItem* preplan, bool toOutput)
{
    // The lock refuses only edit-side requests; a request to output still passes.
    if (m_locked && !toOutput)
        return;
    const bool real = setting("RealMode");
    const VMediaPlayContainerServices& hooks = mediaPlayContainerServices();
    // The RealMode setting picks the side of the hook, not toOutput. The reference avoids copying
    // the hook.
    const auto& mainKvSetter = real ? hooks.setCurrentOutputMainKv : hooks.setCurrentEditMainKv;
    const char* mainKvWhat = real ? "output main key visual" : "edit main key visual";
    // A key visual stops here: it gets its mark through the hook, while badges and the edit
    // preplan stay unchanged.
    if (preplan && preplan->kvType() != VPrePlanMediaItem::KvOrdinary) {
        callPrePlanHook(mainKvSetter, preplan, mainKvWhat);
        return;
    }
    // Passing null clears the main key visual on that side before an ordinary preplan, or none at
    // all, takes over.
    callPrePlanHook(mainKvSetter, nullptr, mainKvWhat);
    VMediaManager* media = VMediaManager::instance();
    VPrePlanMediaItem* pending = media->pendingPrePlan();
    if (real || toOutput) {
        // The new preplan is badged after the pending one, so under RealMode an item that is both
        // ends as "Use".
        setBadgeAll(QString());
        setBadge(pending, kPending);
        setBadge(preplan, kInUse);
        if (real)
            return;
        // Outside RealMode the pending badge is written again last, so an item that is both ends
        // as "UsePreMode". Without a pending preplan the edit preplan is left alone.
        if (pending) {
            setBadgeAll(QString(), preplan);
            setBadge(pending, kPending);
            if (preplan)
                callPrePlanHook(hooks.setCurrentEditPrePlan, preplan, "edit preplan");
        }
        return;
    }
    // On the edit side the output preplan keeps its badge and every other tile is cleared before
    // the new one is marked. The hook below also runs for a null preplan.
    setBadgeAll(QString(), media->currentPrePlan());
    setBadge(preplan, kPending);
    callPrePlanHook(hooks.setCurrentEditPrePlan, preplan, "edit preplan");
}

void VMediaPlayContainer::onProjectClosed()
{
    {
        QMutexLocker locker(&m_tilesLock);
        // Both lists are emptied before any tile is deleted, so neither holds a dangling pointer
        // during the destruction. The mutex is not recursive and is held throughout, so nothing a
        // tile's destructor triggers may lock m_tilesLock.
        const QList<VMediaDisplayWidget*> gone = m_itemWidgets;
        m_itemWidgets.clear();
        m_selection.clear();
        for (VMediaDisplayWidget* tile : gone) {
            m_mediaLayout->removeWidget(tile);
            delete tile;
        }
    }
    m_placedCount = 0;
    // The group is only forgotten, not deleted. Handlers that test m_group then do nothing until a
    // group is set again.
    m_group = nullptr;
}

void VMediaPlayContainer::onScheduledPrePlan(const QString& resourceId)
{
    if (!m_group || m_group->type() != kPrePlanGroup)
        return;
    // An id that yields no preplan skips only the switch; the current program is still told to
    // play below.
    if (VPrePlanMediaItem* preplan = asPrePlan(VMediaManager::instance()->getMediaItem(resourceId)))
        VPreplanInvoker::switchPrePlan(preplan, true, false);
    if (VProgramItem* program = VProgramManager::instance()->currentProgram()) {
        VEngineApi* api = VEngineApi::current();
        // Runs after the switch. Without an engine the start time passed is 0 rather than an
        // aligned one.
        VCMD::runCommand(std::make_shared<CmdImpl::Program::PlayPause>(program, true, api ? api->alignedTime(2) : 0));
    }
}
