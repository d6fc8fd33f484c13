#pragma once
// The prize draw (media kind 0x1000000): participants roll by on the output
// and stop on a winner of the current prize; the winners of that prize and
// of all prizes are kept as lists. The item paints three layers (the draw
// view, the current prize's winners, all winners), each served to the engine
// as a memory image to the lottery file items of the matching display mode.
// Every change arrives through a command whose redo calls one operation here.

#include "core/statemachine.h"
#include "media/corebases.h"
#include "media/lottery/lotterysettings.h"

#include <QEasingCurve>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QRecursiveMutex>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <functional>
#include <map>
#include <mutex>
#include <random>

class QPainter;
class QVariantAnimation;
class QTimer;

// One of the three pictures of a draw.
struct VLotteryLayer
{
    QImage image;
    bool staticMark = true;   // the painter draws a still picture
    bool painted = false;     // set after each painting
    std::function<void(QImage&)> painter;  // paints the whole image
    QSize size{960, 600};     // the size the image must have
};

// The draw data, shared between the main thread (state machine, commands)
// and the engine's thread (painting); guarded by `mutex`.
struct VLotteryDrawData
{
    std::map<int, VEngineObject*> coreByMode;  // display mode 0, 1, 2 -> its core (may be null)
    QVector<VLotteryLayer> layers;             // modes 0, 1, 2
    QSize pictureSize;                         // the first participant's picture
    st_LotterySettingStru settings;
    double position = 15.0;                    // 30 units per pool entry
    QStringList pool;                          // participants not yet drawn, shuffled
    QVector<st_LotteryWinnerStru> winners;     // in the order drawn, given-up ones included
    QMap<QString, QStringList> prizeWinners;   // present winners per prize name
    QRecursiveMutex mutex;                     // the draw mutex
    int drawState = 0;                         // 0 idle, 1 speeding up, 2 rolling, 3 slowing down
    QString currentPrize;
    QFont titleFont, countFont, nameFont;       // 80, 44 and 68 pixels
};

class VLotteryMediaItem : public VCoreSingleCoreMediaItemBase, public VMemoryImageProducer
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 0x1000000;

    VLotteryMediaItem(const QString& id, const st_LotterySettingStru& settings);
    explicit VLotteryMediaItem(const QString& id);
    ~VLotteryMediaItem() override;

    // Draw operations (main thread).
    int toggleDraw();  // 4 pool empty, 5 current prize full, -2 otherwise
    void startStop(bool start);
    void finishOnce(const QString& person);
    void giveUp(const QString& person);
    void addOne();
    void changeAward(const QString& prize);
    void reset();
    void applySettings(const st_LotterySettingStru& settings);

    // Queries.
    bool hasCandidates() const;
    int drawState() const;
    bool currentPrizeOpen() const;
    bool isDrawStarted() const;
    st_LotterySettingStru& prizeSummary(bool countRunning);
    QString currentPrize() const;
    QStringList pool() const;
    QVector<st_LotteryWinnerStru> winners() const;
    QStringList prizeWinners(const QString& prize) const;

    // The draw state as stored in the project.
    QByteArray exportState() const;
    void importState(const QByteArray& state);

    // The shuffle's generator; tests inject a seeded one. Seeded from
    // std::random_device by default.
    void setRandomEngine(std::mt19937 engine);

    // Engine cores, one per display mode, and image serving.
    using VMediaItemBase::acquireCore;
    using VMediaItemBase::releaseCore;
    VEngineObject* acquireCore(VCoreMediaUser* user) override;
    void releaseCore(VCoreMediaUser* user, VEngineObject* core) override;
    // A core is an engine memory image named after the item, of the description's size.
    int openCore(VEngineObject* core) override;
    void produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool flag) override;
    // Paints the core's layer and hands the engine a copy of it (engine thread).
    void getMemoryImage(VEngineObject* core, VMemoryImageRequest& request);
    // The layer takes the size of the first user's rect on the canvas (main thread).
    void updateLayerGeometry(VEngineObject* core, int mode);

    // Painters of the layers (under the draw mutex).
    void paintTitle(QImage& image);
    // The participant at the rolling position; an empty pool leaves the image as it is.
    void paintRolling(QImage& image);
    void paintPerson(QImage& image, const QString& person);
    // The list of layer 1 (current prize) or 2 (all prizes): at rest when
    // scrolledMs is negative, else scrolled for that long.
    void paintList(QImage& image, int layer, qint64 scrolledMs);
    // The list painter of a layer at rest, or scrolling from now on.
    std::function<void(QImage&)> listPainter(int layer, bool scrolling);
    void paintPrizeBlock(QPainter& painter, const QString& prize, int offset);
    void paintAllPrizes(QPainter& painter, int offset);
    void paintNameGrid(QPainter& painter, int columns, int top, const QStringList& names);
    int prizeBlockHeight(const QString& prize, int layer);
    int allPrizesHeight();
    // How a winner is listed: the picture file name up to its first ".".
    static QString listedName(const QString& key);

    void setLayerPainter(int layer, std::function<void(QImage&)> painter, bool isStatic);
    // The draw data; hold its mutex while reading it off the main thread.
    VLotteryDrawData& drawData() { return *m_data; }

protected:
    void customEvent(QEvent* event) override;

private:
    void setPosition(double value);
    void shufflePool();
    void resetDraw();
    void pickWinner();

    // The state machine's parts (lotterymediaitem.cpp).
    void bindStates();
    void postDrawState(int state);
    QVariantAnimation* startAnimation(double from, double to, QEasingCurve::Type curve,
                                      std::function<void()> finished);
    bool listFits(int layer, const EventPtr& event, bool repaint);
    void paintTitleView(QImage& image);
    void runFinishOnceCommand(const QString& person);
    void runPickCommand(bool start);
    void updatePictureSize();
    bool currentPrizeOpenLocked(bool recordEntry) const;

    StateMachine m_machine;
    VLotteryDrawData* m_data = nullptr;
    std::mt19937 m_random;
    // The picture each core was handed last; its pixels stay untouched until
    // the next request of that core.
    std::mutex m_handedMutex;
    std::map<VEngineObject*, QImage> m_handed;
    // The eleven state factories, one per state.
    Transition::Target m_root, m_prizeSelected, m_idle, m_drawing, m_speedingUp, m_rolling, m_slowingDown,
        m_prizeListStatic, m_prizeListScrolling, m_allListStatic, m_allListScrolling;
};

// The creator registered for 0x1000000: a saved library node ("resourceid")
// becomes a draw with the default settings; its state arrives on 1627.
VMediaItemBase* createLotteryMediaItem(VDataPack node);
