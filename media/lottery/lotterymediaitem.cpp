// The prize draw's construction, its state machine and the draw operations.
// The painters are in lotterypicture.cpp, the cores and image serving in
// lotterycores.cpp.
#include "media/lottery/lotterymediaitem.h"

#include "core/commandmanager.h"
#include "core/packargs.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/lottery/lotteryevents.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

void registerLotteryKind()
{
    registerMediaKind({.type = VLotteryMediaItem::kMediaType,
                       .createItem = createLotteryMediaItem,
                       .tileName = QT_TRANSLATE_NOOP("VEntranceMeidaItem", "抽奖"),
                       .tileIcon = ":/mediaitem/Resources/mediaItem/icon_goods.png",
                       .generatesPicture = true});
}

namespace {

template <class E>
EventPtr makeEvent()
{
    return EventPtr(new E);
}

constexpr double kSlot = 30.0;        // rolling units per pool entry
constexpr double kRun = 540.0;        // units covered by the start and the stop animation
constexpr double kRollStep = 16.2;    // units per rolling tick
constexpr int kRollTickMs = 30;
constexpr int kAnimationMs = 10;

// The pool entry on show at a rolling position; -1 for an empty pool.
int slotIndex(double position, int poolSize)
{
    if (poolSize <= 0)
        return -1;
    const qint64 slot = qint64(std::trunc(position)) / qint64(kSlot);
    return int(((slot % poolSize) + poolSize) % poolSize);
}

// The type ids of the draw's own commands, registered by the command layer.
constexpr int kPickCommand = 239;
constexpr int kFinishOnceCommand = 241;

// A draw command built by its registered factory from its pack (argument 0 the
// draw, argument 1 the value), as a LAN peer rebuilds it. Null, and logged
// once, where no command layer is linked in: the caller then acts directly.
template <class T>
VCMD::CommandPtr drawCommand(int typeId, VLotteryMediaItem* item, const T& value)
{
    const VCMD::CommandCreator creator = VCMD::VCommandManager::instance()->commandFactories.value(typeId);
    if (!creator) {
        static bool logged = false;
        if (!std::exchange(logged, true))
            qWarning() << "VLotteryMediaItem: the draw commands are not registered; the draw acts on itself";
        return {};
    }
    VDataPack pack;
    VDataPack::packArgs(pack, static_cast<VMediaItemBase*>(item), value);
    return creator(pack);
}

// Stops an animation or timer of a state that is being left and lets it go;
// its signals reach nothing any more.
void retire(QObject* object)
{
    if (!object)
        return;
    object->disconnect();
    if (auto* animation = qobject_cast<QVariantAnimation*>(object))
        animation->stop();
    else if (auto* timer = qobject_cast<QTimer*>(object))
        timer->stop();
    object->deleteLater();
}

}  // namespace

// ---- construction and destruction --------------------------------------------

VLotteryMediaItem::VLotteryMediaItem(const QString& id, const st_LotterySettingStru& settings)
    : VCoreSingleCoreMediaItemBase(kMediaType, id, tr("抽奖")), m_data(new VLotteryDrawData)
{
    m_mimeType = QStringLiteral("vmedia/lottery");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_goods.png");
    m_kindColor = QColor(161, 153, 122, 255);
    m_info->width = 960;
    m_info->height = 600;
    m_info->duration = 60000;
    setInitState(3);

    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    m_random.seed(seed);

    m_data->currentPrize = QCoreApplication::translate("QObject", "特等奖");
    m_data->layers.resize(3);
    m_data->layers[0].image = QImage(960, 600, QImage::Format_ARGB32);
    m_data->layers[1].image = QImage(960, 600, QImage::Format_ARGB32_Premultiplied);
    m_data->layers[2].image = QImage(960, 600, QImage::Format_ARGB32_Premultiplied);
    for (VLotteryLayer& layer : m_data->layers) {
        layer.image.fill(Qt::transparent);
        layer.size = QSize(960, 600);
    }
    m_data->titleFont.setPixelSize(80);
    m_data->countFont.setPixelSize(44);
    m_data->nameFont.setPixelSize(68);

    applySettings(settings);
    bindStates();
    m_machine.start(m_root);
    VMsgEngine::instance()->subscribe(this, MsgId::SerializationOut);
    VMsgEngine::instance()->subscribe(this, MsgId::SerializationIn);
}

VLotteryMediaItem::VLotteryMediaItem(const QString& id) : VLotteryMediaItem(id, st_LotterySettingStru::defaultSettings())
{
}

VLotteryMediaItem::~VLotteryMediaItem()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // Leaving the states stops the animations and the timer of a running draw
    // before the data they move goes.
    m_machine.leave();
    m_machine.current.reset();
    m_root = m_prizeSelected = m_idle = m_drawing = m_speedingUp = m_rolling = m_slowingDown = m_prizeListStatic =
        m_prizeListScrolling = m_allListStatic = m_allListScrolling = nullptr;
    delete m_data;
    m_data = nullptr;
}

VMediaItemBase* createLotteryMediaItem(VDataPack node)
{
    return new VLotteryMediaItem(node.attribute(QStringLiteral("resourceid")).toString());
}

// ---- the state machine ----------------------------------------------------------

void VLotteryMediaItem::postDrawState(int state)
{
    {
        QMutexLocker lock(&m_data->mutex);
        m_data->drawState = state;
    }
    VMsgEngine::instance()->postData(MsgId::LotteryDrawStateChanged, this, true);
}

bool VLotteryMediaItem::listFits(int layer, const EventPtr& event, bool repaint)
{
    QMutexLocker lock(&m_data->mutex);
    VLotteryLayer& target = m_data->layers[layer];
    const int length = layer == 1 ? prizeBlockHeight(m_data->currentPrize, 1) : allPrizesHeight();
    if (target.image.height() < length)
        return false;
    // At rest the list is drawn once now; a geometry re-check (an event with a
    // payload) leaves the drawing to the next image request.
    if (repaint && event && event->data.isEmpty() && target.painter) {
        target.painter(target.image);
        target.painted = true;
    }
    return true;
}

void VLotteryMediaItem::bindStates()
{
    m_root = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->addRegion(m_prizeSelected);
        state->addRegion(m_prizeListStatic);
        state->addRegion(m_allListStatic);
        state->addTransition(LotteryResetEvent::kName, m_root, [this](const StatePtr&, const EventPtr&) { resetDraw(); });
        return state;
    };

    m_prizeSelected = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->onEnter = [this] { setLayerPainter(0, [this](QImage& image) { paintTitle(image); }, true); };
        state->addRegion(m_idle);
        state->addTransition(LotteryChangeAwardEvent::kName, m_prizeSelected);
        return state;
    };

    m_idle = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->onEnter = [this] {
            // A stop kept for a roll that ended otherwise (prize change, reset) is void.
            m_machine.deferred.clear();
            postDrawState(0);
        };
        // Nobody can be drawn from an empty pool: such a start is dropped.
        state->addTransition(LotteryStartEvent::kName, m_drawing)->skip = [this](const EventPtr&) {
            return !hasCandidates();
        };
        return state;
    };

    m_drawing = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->onEnter = [this] { setLayerPainter(0, [this](QImage& image) { paintRolling(image); }, false); };
        state->addRegion(m_speedingUp);
        state->addTransition(LotteryEndEvent::kName, m_idle, [this](const StatePtr&, const EventPtr&) { pickWinner(); });
        return state;
    };

    m_speedingUp = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        auto animation = QSharedPointer<QPointer<QVariantAnimation>>::create();
        state->onEnter = [this, animation] {
            postDrawState(1);
            double from = 0;
            {
                QMutexLocker lock(&m_data->mutex);
                from = m_data->position;
            }
            *animation = startAnimation(from, from + kRun, QEasingCurve::InQuad, [this] {
                m_machine.postEvent(makeEvent<LotteryUpEndEvent>());
            });
        };
        state->onExit = [animation] { retire(animation->data()); };
        state->addTransition(LotteryUpEndEvent::kName, m_rolling);
        return state;
    };

    m_rolling = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        auto timer = QSharedPointer<QPointer<QTimer>>::create();
        state->onEnter = [this, timer] {
            auto* tick = new QTimer(this);
            *timer = tick;
            postDrawState(2);
            connect(tick, &QTimer::timeout, this, [this] {
                QMutexLocker lock(&m_data->mutex);
                setPosition(m_data->position + kRollStep);
            });
            tick->start(kRollTickMs);
        };
        state->onExit = [timer] { retire(timer->data()); };
        state->addTransition(LotteryStopEvent::kName, m_slowingDown);
        return state;
    };

    m_slowingDown = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        auto animation = QSharedPointer<QPointer<QVariantAnimation>>::create();
        state->onEnter = [this, animation] {
            postDrawState(3);
            double from = 0;
            {
                QMutexLocker lock(&m_data->mutex);
                from = m_data->position;
            }
            // The middle of the pool slot at least one run ahead.
            const double to = double(qint64(std::trunc(from + kRun)) / qint64(kSlot) * qint64(kSlot)) + kSlot / 2;
            *animation = startAnimation(from, to, QEasingCurve::OutQuad, [this] {
                m_machine.postEvent(makeEvent<LotteryEndEvent>());
            });
        };
        state->onExit = [animation] { retire(animation->data()); };
        return state;
    };

    m_prizeListStatic = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->onEnter = [this] { setLayerPainter(1, listPainter(1, false), true); };
        state->addTransition(LotteryFinishOnceEvent::kName, m_prizeListScrolling)->skip =
            [this](const EventPtr& event) { return listFits(1, event, true); };
        return state;
    };

    m_prizeListScrolling = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->onEnter = [this] { setLayerPainter(1, listPainter(1, true), false); };
        state->addTransition(LotteryFinishOnceEvent::kName, m_prizeListStatic)->skip =
            [this](const EventPtr& event) { return !listFits(1, event, false); };
        return state;
    };

    m_allListStatic = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->onEnter = [this] { setLayerPainter(2, listPainter(2, false), true); };
        state->addTransition(LotteryFinishOnceEvent2::kName, m_allListScrolling)->skip =
            [this](const EventPtr& event) { return listFits(2, event, true); };
        return state;
    };

    m_allListScrolling = [this](const StatePtr&, const EventPtr&) {
        auto state = StatePtr::create();
        state->onEnter = [this] { setLayerPainter(2, listPainter(2, true), false); };
        state->addTransition(LotteryFinishOnceEvent2::kName, m_allListStatic)->skip =
            [this](const EventPtr& event) { return !listFits(2, event, false); };
        return state;
    };
}

QVariantAnimation* VLotteryMediaItem::startAnimation(double from, double to, QEasingCurve::Type curve,
                                                     std::function<void()> finished)
{
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    animation->setDuration(kAnimationMs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        QMutexLocker lock(&m_data->mutex);
        setPosition(value.toDouble());
    });
    // The animation object stays until its state is left.
    connect(animation, &QAbstractAnimation::finished, this, std::move(finished));
    animation->start();
    return animation;
}

void VLotteryMediaItem::setLayerPainter(int layer, std::function<void(QImage&)> painter, bool isStatic)
{
    QMutexLocker lock(&m_data->mutex);
    if (layer < 0 || layer >= m_data->layers.size())
        return;
    m_data->layers[layer].painter = std::move(painter);
    m_data->layers[layer].staticMark = isStatic;
    m_data->layers[layer].painted = false;
}

// ---- rolling ------------------------------------------------------------------

void VLotteryMediaItem::setPosition(double value)
{
    QMutexLocker lock(&m_data->mutex);
    m_data->position = value;
    // Kept within one pass of the pool; an empty pool has nothing to wrap to.
    const double span = kSlot * m_data->pool.size();
    if (span > 0 && m_data->position >= span)
        m_data->position = std::fmod(m_data->position, span);
}

void VLotteryMediaItem::shufflePool()
{
    QMutexLocker lock(&m_data->mutex);
    QStringList& pool = m_data->pool;
    // Fisher-Yates: each entry from the second on swaps with a uniformly drawn
    // entry at or before it.
    for (int i = 1; i < pool.size(); ++i) {
        std::uniform_int_distribution<int> pick(0, i);
        const int j = pick(m_random);
        if (i != j)
            pool.swapItemsAt(i, j);
    }
}

void VLotteryMediaItem::setRandomEngine(std::mt19937 engine)
{
    QMutexLocker lock(&m_data->mutex);
    m_random = engine;
}

void VLotteryMediaItem::pickWinner()
{
    QMutexLocker lock(&m_data->mutex);
    const int index = slotIndex(m_data->position, m_data->pool.size());
    // The pool was emptied while the draw ran (new participants before anyone
    // won): the draw ends without a winner.
    if (index < 0)
        return;
    runFinishOnceCommand(m_data->pool.at(index));
}

// The winner is recorded by the finish-once command, host-only, so that only
// the host draws and its peers follow.
void VLotteryMediaItem::runFinishOnceCommand(const QString& person)
{
    if (VCMD::CommandPtr command = drawCommand(kFinishOnceCommand, this, person))
        VCMD::runHostOnlyCommand(command);
    else
        finishOnce(person);
}

// The start or stop of a draw as the pick command, which its peers follow.
void VLotteryMediaItem::runPickCommand(bool start)
{
    if (VCMD::CommandPtr command = drawCommand(kPickCommand, this, start))
        VCMD::runCommand(command);
    else
        startStop(start);
}

// ---- operations -----------------------------------------------------------------

int VLotteryMediaItem::toggleDraw()
{
    int state = 0;
    {
        QMutexLocker lock(&m_data->mutex);
        if (m_data->pool.isEmpty())
            return 4;
        // A draw without prizes has no free place.
        if (!currentPrizeOpenLocked(true))
            return 5;
        state = m_data->drawState;
    }
    if (state == 0)
        runPickCommand(true);
    else if (state == 2)
        runPickCommand(false);
    return -2;
}

void VLotteryMediaItem::startStop(bool start)
{
    if (start) {
        m_machine.postEvent(makeEvent<LotteryStartEvent>());
    } else if (drawState() == 1) {
        // A stop that arrives while the roll is still speeding up (a master's
        // stop reaching a slower backup) waits and stops the roll as soon as
        // it rolls: dropped, it would leave this host rolling on its own.
        m_machine.postEvent(EventPtr(new LotteryStopEvent(true)));
    } else {
        m_machine.postEvent(makeEvent<LotteryStopEvent>());
    }
}

void VLotteryMediaItem::finishOnce(const QString& person)
{
    {
        QMutexLocker lock(&m_data->mutex);
        // The winner stays on show after the draw has ended.
        setLayerPainter(
            0,
            [this, person](QImage& image) { paintPerson(image, person); },
            true);
        m_data->winners.append({person, m_data->currentPrize, false});
        m_data->prizeWinners[m_data->currentPrize].append(person);
        // A person wins at most once until the next reset.
        m_data->pool.removeOne(person);
        VMsgEngine::instance()->postData(MsgId::LotteryWinnersChanged, this, false);
        m_machine.postEvent(makeEvent<LotteryFinishOnceEvent>());
        m_machine.postEvent(makeEvent<LotteryFinishOnceEvent2>());
    }
}

void VLotteryMediaItem::giveUp(const QString& person)
{
    {
        QMutexLocker lock(&m_data->mutex);
        for (st_LotteryWinnerStru& winner : m_data->winners) {
            if (winner.person != person)
                continue;
            winner.givenUp = true;
            m_data->prizeWinners[winner.prize].removeOne(person);
        }
    }
    m_machine.postEvent(makeEvent<LotteryFinishOnceEvent>());
    m_machine.postEvent(makeEvent<LotteryFinishOnceEvent2>());
    VMsgEngine::instance()->postData(MsgId::LotteryWinnersChanged, this, false);
}

void VLotteryMediaItem::addOne()
{
    {
        QMutexLocker lock(&m_data->mutex);
        for (st_LotteryPrizeStru& prize : m_data->settings.prizes) {
            if (prize.name == m_data->currentPrize)
                ++prize.count;
        }
    }
    VMsgEngine::instance()->postData(MsgId::LotteryChanged, this, false);
}

void VLotteryMediaItem::changeAward(const QString& prize)
{
    {
        QMutexLocker lock(&m_data->mutex);
        if (prize == m_data->currentPrize)
            return;
        m_data->currentPrize = prize;
    }
    // A running draw ends without a winner; the title shows again.
    m_machine.postEvent(makeEvent<LotteryChangeAwardEvent>());
    // The new prize's list may fit layer 1 where the old one did not, or not.
    m_machine.postEvent(makeEvent<LotteryFinishOnceEvent>());
    VMsgEngine::instance()->postData(MsgId::LotteryChanged, this, false);
}

void VLotteryMediaItem::reset()
{
    m_machine.postEvent(makeEvent<LotteryResetEvent>());
}

void VLotteryMediaItem::resetDraw()
{
    QMutexLocker lock(&m_data->mutex);
    m_data->winners.clear();
    m_data->prizeWinners.clear();
    m_data->pool = m_data->settings.personKeys();
    shufflePool();
}

void VLotteryMediaItem::applySettings(const st_LotterySettingStru& settings)
{
    {
        QMutexLocker lock(&m_data->mutex);
        m_data->settings.name = settings.name;
        m_data->settings.personFolder = settings.personFolder;
        m_data->settings.persons = settings.persons;
        m_data->settings.prizes = settings.prizes;
        // Once somebody has won, the pool stays as it is.
        if (m_data->winners.isEmpty()) {
            m_data->pool = m_data->settings.personKeys();
            if (!m_data->pool.isEmpty()) {
                shufflePool();
                updatePictureSize();
            }
        }
    }
    // Renamed outside the draw mutex: the users that are told may reach the
    // engine, whose thread may be waiting for the mutex to paint.
    rename(settings.name, true);
    VMsgEngine::instance()->postData(MsgId::LotteryChanged, this, false);
}

void VLotteryMediaItem::updatePictureSize()
{
    QMutexLocker lock(&m_data->mutex);
    const VLotteryPersons& persons = m_data->settings.persons;
    if (persons.isEmpty())
        return;
    const st_LotteryPersonStru* first = persons.find(persons.keys().first());
    if (first && first->picture)
        m_data->pictureSize = first->picture->size();
}

// ---- queries ----------------------------------------------------------------------

bool VLotteryMediaItem::currentPrizeOpenLocked(bool recordEntry) const
{
    const QVector<st_LotteryPrizeStru>& prizes = m_data->settings.prizes;
    if (prizes.isEmpty())
        return false;
    int index = 0;
    for (int i = 0; i < prizes.size(); ++i) {
        if (prizes[i].name == m_data->currentPrize) {
            index = i;
            break;
        }
    }
    // Reading a prize's list leaves an (empty) entry for it, as stored with the draw.
    const int present = recordEntry ? m_data->prizeWinners[m_data->currentPrize].size()
                                    : m_data->prizeWinners.value(m_data->currentPrize).size();
    return present < prizes[index].count;
}

bool VLotteryMediaItem::hasCandidates() const
{
    QMutexLocker lock(&m_data->mutex);
    return !m_data->pool.isEmpty();
}

int VLotteryMediaItem::drawState() const
{
    QMutexLocker lock(&m_data->mutex);
    return m_data->drawState;
}

bool VLotteryMediaItem::currentPrizeOpen() const
{
    QMutexLocker lock(&m_data->mutex);
    return currentPrizeOpenLocked(false);
}

bool VLotteryMediaItem::isDrawStarted() const
{
    QMutexLocker lock(&m_data->mutex);
    return m_data->drawState != 0 || m_data->settings.persons.size() != m_data->pool.size();
}

st_LotterySettingStru& VLotteryMediaItem::prizeSummary(bool countRunning)
{
    QMutexLocker lock(&m_data->mutex);
    for (st_LotteryPrizeStru& prize : m_data->settings.prizes) {
        prize.drawn = m_data->prizeWinners[prize.name].size();
        if (countRunning && m_data->drawState != 0 && prize.name == m_data->currentPrize)
            ++prize.drawn;
    }
    m_data->settings.name = name();
    return m_data->settings;
}

QString VLotteryMediaItem::currentPrize() const
{
    QMutexLocker lock(&m_data->mutex);
    return m_data->currentPrize;
}

QStringList VLotteryMediaItem::pool() const
{
    QMutexLocker lock(&m_data->mutex);
    return m_data->pool;
}

QVector<st_LotteryWinnerStru> VLotteryMediaItem::winners() const
{
    QMutexLocker lock(&m_data->mutex);
    return m_data->winners;
}

QStringList VLotteryMediaItem::prizeWinners(const QString& prize) const
{
    QMutexLocker lock(&m_data->mutex);
    return m_data->prizeWinners.value(prize);
}

// ---- the draw state in the project -------------------------------------------------

QByteArray VLotteryMediaItem::exportState() const
{
    st_LotteryDrawState state;
    {
        QMutexLocker lock(&m_data->mutex);
        state.settings = m_data->settings;
        state.currentPrize = m_data->currentPrize;
        state.pool = m_data->pool;
        state.winners = m_data->winners;
        state.prizeWinners = m_data->prizeWinners;
    }
    return state.toBytes();
}

void VLotteryMediaItem::importState(const QByteArray& bytes)
{
    st_LotteryDrawState state;
    // What the data cannot hold (cut short, or counts larger than the data)
    // stays empty; the rest is taken.
    if (!st_LotteryDrawState::fromBytes(bytes, state))
        qWarning() << "VLotteryMediaItem: the saved draw state of" << guid() << "is damaged; only its readable part is restored";
    {
        QMutexLocker lock(&m_data->mutex);
        m_data->settings = state.settings;
        m_data->currentPrize = state.currentPrize;
        m_data->pool = state.pool;
        m_data->winners = state.winners;
        m_data->prizeWinners = state.prizeWinners;
        updatePictureSize();
    }
    rename(state.settings.name, true);
}

void VLotteryMediaItem::customEvent(QEvent* event)
{
    const int type = int(event->type());
    if (type == MsgId::SerializationOut || type == MsgId::SerializationIn) {
        QVariantMap* map = type == MsgId::SerializationOut ? VMsgEngine::dataOf(MsgId::SerializationOut, event)
                                                           : VMsgEngine::dataOf(MsgId::SerializationIn, event);
        if (map && type == MsgId::SerializationOut) {
            map->insert(guid(), exportState());
        } else if (map) {
            // A project saved before this draw existed holds no state for it:
            // the draw keeps the settings it has.
            const auto it = map->constFind(guid());
            if (it != map->constEnd())
                importState(it->toByteArray());
        }
    }
    VCoreSingleCoreMediaItemBase::customEvent(event);
}
