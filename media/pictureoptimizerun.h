#pragma once
// One run of the picture optimisation: over every picture of the library or
// over one picture, making reduced copies or switching the pictures back to
// their source files. The run chooses its pictures on the main thread, has
// each one's copy written by a deal on its own pool of at most four threads
// from values alone, and switches the item on the main thread once its deal
// is done, after finding the item again by guid. The progress page shows a
// run; a LAN peer runs one without a window.

#include "media/pictureoptimize.h"

#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class VImageMediaItem;

// What a run is asked to do.
struct st_PictureOptimizeStru
{
    bool all = true;       // every picture of the library, or the one picture in item
    bool optimise = true;  // make copies, or switch back to the source files
    int width = 1920;      // all-runs: pictures larger than this are chosen; one picture: the copy's size
    int height = 1080;
    QPointer<VImageMediaItem> item;
};

// One picture's work. The copy is made on a pool thread from the values taken
// when the deal was made; optimizeFinish() is emitted there when it is done.
class VPicOptimizeDeal : public QObject, public QRunnable
{
    Q_OBJECT
public:
    // limits: the copy's largest size (the optimiser's target when empty).
    VPicOptimizeDeal(const VImageMediaItem* picture, bool optimise, QSize limits);

    void run() override;

    QString guid() const { return m_guid; }
    bool optimises() const { return m_optimise; }
    QSize limits() const { return m_limits; }
    bool isDone() const { return m_done.load(); }
    // What the deal wrote; read only once isDone() holds.
    const VPictureCopy& copy() const { return m_copy; }

signals:
    void optimizeFinish();

private:
    QString m_guid;
    QString m_source;
    QString m_resourceId;
    bool m_optimise = true;
    bool m_sourcePresent = false;
    QSize m_limits;
    VPictureCopy m_copy;
    std::atomic<bool> m_done{false};
};

class VPictureOptimizeRun : public QObject
{
    Q_OBJECT
public:
    explicit VPictureOptimizeRun(QObject* parent = nullptr);
    // Drops the deals not yet started, waits for the running ones and keeps
    // what every finished deal made.
    ~VPictureOptimizeRun() override;

    // Chooses the pictures and starts their deals (once per run).
    void start(const st_PictureOptimizeStru& task);
    // Drops the deals not yet started and waits up to waitMs for the running
    // ones; what the finished ones made is kept.
    void cancel(int waitMs = 2000);

    bool onePicture() const { return m_onePicture; }
    int total() const { return m_total; }
    int finished() const { return m_finished; }
    bool isComplete() const { return m_finished >= m_total; }
    // The file names of the chosen pictures, in the order they were chosen.
    const QStringList& names() const { return m_names; }

    // Runs the task without a window; runs asked for while one is busy wait
    // for it, so that they choose their pictures from what it left.
    static void runInBackground(const st_PictureOptimizeStru& task);
    // Whether a run without a window is busy or waiting.
    static bool backgroundBusy();

signals:
    // One more deal is done and its picture switched (main thread).
    void dealFinished(int finished, int total);

private:
    void startDeal(const VImageMediaItem* picture, bool optimise, QSize limits);
    void onDealFinish(VPicOptimizeDeal* deal);
    // Switches the picture of a finished deal; false when it was switched already.
    bool apply(VPicOptimizeDeal* deal);
    void applyFinished();

    QThreadPool m_pool;
    std::vector<std::unique_ptr<VPicOptimizeDeal>> m_deals;
    std::vector<VPicOptimizeDeal*> m_applied;
    QStringList m_names;
    int m_total = 0;
    int m_finished = 0;
    bool m_onePicture = false;
    bool m_started = false;
};
