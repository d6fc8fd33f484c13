/*
 * Reduces pictures, or switches them back to their sources, as a run of deals on a small thread
 * pool. A deal takes what it needs from the item when it is built, so its pool thread works
 * without the item. Its end comes back queued to the run's thread, where apply finds the item
 * again by guid and switches it, once per deal. Runs without a window wait in a queue and go one
 * after another.
 */
#include "media/pictureoptimizerun.h"

#include "core/registrations/fixedids.h"
#include "core/safeobject.h"
#include "media/imagemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QList>

#include <algorithm>

// ---- VPicOptimizeDeal ------------------------------------------------------------

VPicOptimizeDeal::VPicOptimizeDeal(const VImageMediaItem* picture, bool optimise, QSize limits)
    : m_guid(picture->guid()),
      m_source(picture->filePath()),
      m_resourceId(picture->info().resourceid),
      m_optimise(optimise),
      m_sourcePresent(picture->sourceState() == SourcePresent),
      m_limits(limits.isEmpty() ? VPictureOptimize::instance()->targetSize() : limits)
{
    // The run owns its deals; the pool must not delete them.
    setAutoDelete(false);
}

void VPicOptimizeDeal::run()
{
    // Switching back needs no work off the main thread: the item is switched
    // when the run takes the deal's end.
    if (m_optimise && m_sourcePresent)
        m_copy = VPictureOptimize::makeCopy(m_source, m_resourceId, m_limits);
    // Set after the copy is stored and before the signal: a thread that sees the flag can read the
    // copy, even if the queued signal has not arrived yet.
    m_done.store(true);
    emit optimizeFinish();
}

// ---- VPictureOptimizeRun ---------------------------------------------------------

namespace {

QList<VImageMediaItem*> libraryPictures()
{
    QList<VMediaItemBase*> items;
    if (VMediaManager* manager = VMediaManager::instance())
        manager->getMediaItemsByType(MediaType::Picture, items);
    QList<VImageMediaItem*> pictures;
    for (VMediaItemBase* item : items)
        if (auto* picture = dynamic_cast<VImageMediaItem*>(item))
            pictures << picture;
    return pictures;
}

bool inBuiltInPictureGroup(const VImageMediaItem* picture)
{
    return picture->group() && picture->group()->guid() == kImageGroupGuid;
}

}  // namespace

VPictureOptimizeRun::VPictureOptimizeRun(QObject* parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(4);
}

VPictureOptimizeRun::~VPictureOptimizeRun()
{
    // Drops the deals not yet begun, then waits for the running ones, because the pool threads use
    // deals that are freed with this object. Results whose queued signal can no longer arrive are
    // applied last.
    m_pool.clear();
    m_pool.waitForDone();
    applyFinished();
}

void VPictureOptimizeRun::startDeal(const VImageMediaItem* picture, bool optimise, QSize limits)
{
    m_deals.push_back(std::make_unique<VPicOptimizeDeal>(picture, optimise, limits));
    // The deal is stored on the heap, so this pointer stays valid while the list grows. The
    // connection must stand before the pool starts the deal, or a quick end would be missed.
    VPicOptimizeDeal* deal = m_deals.back().get();
    // Emitted on a pool thread: delivered queued to this run's thread.
    connect(deal, &VPicOptimizeDeal::optimizeFinish, this, [this, deal] { onDealFinish(deal); });
    m_pool.start(deal);
}

void VPictureOptimizeRun::start(const st_PictureOptimizeStru& task)
{
    if (m_started)
        return;
    m_started = true;
    m_onePicture = task.all == false && task.optimise;
    if (m_onePicture) {
        // A picture gone before the run starts leaves nothing to do.
        if (!task.item)
            return;
        m_total = 1;
        // With either side 0 the size counts as empty and the deal takes the target size for both:
        // 1280 by 0 gives 1920 by 1080 under the default target.
        startDeal(task.item, true, QSize(task.width > 0 ? task.width : 0, task.height > 0 ? task.height : 0));
        return;
    }
    // A task that switches back comes here whatever its all flag says, and covers every optimised
    // picture in the library.
    QList<VImageMediaItem*> chosen;
    for (VImageMediaItem* picture : libraryPictures()) {
        if (task.optimise) {
            if (inBuiltInPictureGroup(picture) ||
                !VPictureOptimize::instance()->needsOptimize(picture, task.width, task.height))
                continue;
        } else if (!picture->isPictureOptimized()) {
            continue;
        }
        chosen << picture;
        m_names << QFileInfo(picture->filePath()).fileName();
    }
    m_total = chosen.size();
    // An all-run reduces to the optimiser's target size.
    for (VImageMediaItem* picture : chosen)
        startDeal(picture, task.optimise, QSize());
}

void VPictureOptimizeRun::cancel(int waitMs)
{
    // Deals still running when the wait ends are not done and are skipped here; their signal can
    // still apply them later, as can the destructor. Cleared deals never finish, so m_finished may
    // stay below m_total.
    m_pool.clear();
    m_pool.waitForDone(waitMs);
    applyFinished();
}

bool VPictureOptimizeRun::apply(VPicOptimizeDeal* deal)
{
    // A deal can arrive twice, through applyFinished and through its queued signal; the second
    // time changes nothing and reports no progress.
    if (std::find(m_applied.begin(), m_applied.end(), deal) != m_applied.end())
        return false;
    m_applied.push_back(deal);
    // Counted before the lookup, so a deal whose picture has gone still brings the run closer to
    // its total.
    ++m_finished;
    // The item may have gone while its deal ran; it is looked up again here.
    auto* picture = VSafeObjectRegistry::instance().findAs<VImageMediaItem>(deal->guid());
    if (!picture)
        return true;
    const VPictureCopy& copy = deal->copy();
    if (deal->optimises() && copy.ok && picture->sourceState() == SourcePresent) {
        picture->setOptimizeSize(deal->limits().width(), deal->limits().height());
        VPictureOptimize::applyCopy(picture, copy);
        return true;
    }
    if (deal->optimises() && !copy.error.isEmpty())
        qWarning() << "picture optimisation:" << picture->name() << "keeps its picture:" << copy.error;
    // Back to the source file, which does nothing when that file is missing.
    VPictureOptimize::instance()->restoreSource(picture);
    return true;
}

void VPictureOptimizeRun::applyFinished()
{
    for (const auto& deal : m_deals)
        if (deal->isDone())
            apply(deal.get());
}

void VPictureOptimizeRun::onDealFinish(VPicOptimizeDeal* deal)
{
    if (apply(deal))
        emit dealFinished(m_finished, m_total);
}

// ---- runs without a window -----------------------------------------------------------

namespace {

struct BackgroundQueue
{
    QList<st_PictureOptimizeStru> waiting;
    QPointer<VPictureOptimizeRun> current;
};

BackgroundQueue& backgroundQueue()
{
    static BackgroundQueue queue;
    return queue;
}

void startNextInBackground()
{
    BackgroundQueue& queue = backgroundQueue();
    // Tasks start in the order they were added, one run at a time. The queue has no lock, so it
    // belongs to the application's thread, which also owns the runs.
    while (!queue.current && !queue.waiting.isEmpty()) {
        auto* run = new VPictureOptimizeRun(QCoreApplication::instance());
        queue.current = run;
        QObject::connect(run, &VPictureOptimizeRun::dealFinished, run, [run](int finished, int total) {
            if (finished < total)
                return;
            backgroundQueue().current = nullptr;
            // The run is still emitting its signal here, so it is deleted later, and the next task
            // starts from the event loop instead of inside this call.
            run->deleteLater();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { startNextInBackground(); }, Qt::QueuedConnection);
        });
        run->start(queue.waiting.takeFirst());
        // Deal ends arrive queued, so a run complete at this point had nothing to do and will send
        // no signal to move the queue on; the loop takes the next task itself.
        if (run->isComplete()) {
            delete run;
            queue.current = nullptr;
        }
    }
}

}  // namespace

void VPictureOptimizeRun::runInBackground(const st_PictureOptimizeStru& task)
{
    backgroundQueue().waiting << task;
    startNextInBackground();
}

bool VPictureOptimizeRun::backgroundBusy()
{
    const BackgroundQueue& queue = backgroundQueue();
    return queue.current || !queue.waiting.isEmpty();
}
