/*
 * Gives existing clocks and timers new settings, and ties the commands that add them to the
 * library's entrances. A setting command carries its item as argument 0 and its settings record as
 * a child node; checkValues() judges the record in a pack, the pack constructor unpacks it again,
 * and redo() applies it to the item. For timers, redo() also renames the item and restarts the
 * count wherever it is shown. The functions at the end register the commands and the makers of
 * each kind.
 */
#include "commands/clockcommands.h"

#include "commands/commandsinstall.h"
#include "commands/mediaaddcommands.h"
#include "commands/operationnotes.h"

#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/simulateclockmediaitem.h"

#include <QDateTime>

// The settings records as child nodes of a command's arguments.
void packRecord(const st_ClockMediaStru::_ClockInfo& settings, VDataPack& out)
{
    // Each packRecord() needs its unpackRecord() to mirror it: what is saved into the node here is
    // what a peer loads from it.
    st_ClockMediaStru::saveInfo(out, settings);
}
void unpackRecord(st_ClockMediaStru::_ClockInfo& settings, const VDataPack& in)
{
    st_ClockMediaStru::loadInfo(in, settings);
}
void packRecord(const st_SimulateClockMediaStru::_SimulateClockInfo& settings, VDataPack& out)
{
    settings.save(out);
}
void unpackRecord(st_SimulateClockMediaStru::_SimulateClockInfo& settings, const VDataPack& in)
{
    settings.load(in);
}
void packRecord(const st_CountDownMediaStru::_CountDownInfo& settings, VDataPack& out)
{
    st_CountDownMediaStru::saveInfo(out, settings);
}
void unpackRecord(st_CountDownMediaStru::_CountDownInfo& settings, const VDataPack& in)
{
    st_CountDownMediaStru::loadInfo(in, settings);
}

namespace CmdImpl::Media {

// ---- settings --------------------------------------------------------------------

namespace {

// What is wrong with a font of a peer's settings: one too large to draw.
QString fontProblem(const QFont& font)
{
    // QFont gives -1 for the size measure that is not in use, so just the one that was set can
    // exceed its limit. With 1000 points as the limit, a font of 2000 pixels passes and one of
    // 2001 is refused.
    if (font.pointSizeF() > kMaxClockFontPoints || font.pixelSize() > kMaxClockFontPoints * 2)
        return QStringLiteral("the font is larger than %1 points").arg(kMaxClockFontPoints);
    return {};
}

// Reads argument 1 over the start record the caller passes in. That record should match the
// initial value of the command's m_settings, so that the check judges the same values the command
// will apply; this is why the digital clock passes newClock().
template <class Record>
Record settingsOf(const VDataPack& pack, Record record)
{
    VDataPack::unpackArg<1>(pack, record);
    return record;
}

}  // namespace

QString NumClockSetting::checkValues(const VDataPack& pack)
{
    return fontProblem(settingsOf(pack, st_ClockMediaStru::_ClockInfo::newClock()).font);
}

QString SimClockSetting::checkValues(const VDataPack& pack)
{
    return fontProblem(settingsOf(pack, st_SimulateClockMediaStru::_SimulateClockInfo()).font);
}

QString TimerSetting::checkValues(const VDataPack& pack)
{
    const st_CountDownMediaStru::_CountDownInfo settings = settingsOf(pack, st_CountDownMediaStru::_CountDownInfo());
    // Counts longer than a century are refused.
    constexpr qint64 kLongestCount = 100LL * 366 * 86400;
    // The bound is 100 * 366 * 86400 = 3162240000 seconds, more than a 32-bit int holds, hence the
    // 64-bit first factor. Zero and the bound itself pass.
    if (settings._timingLength < 0 || settings._timingLength > kLongestCount)
        return QStringLiteral("the timing length %1 s is out of range").arg(settings._timingLength);
    return fontProblem(settings.font);
}

NumClockSetting::NumClockSetting(VClockMediaItem* item, const st_ClockMediaStru::_ClockInfo& settings)
    : m_item(item), m_settings(settings)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), settings);
    addTarget(m_item, 0);
}

NumClockSetting::NumClockSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_settings);
    addTarget(m_item, 0);
}

void NumClockSetting::redo()
{
    if (!m_item)
        return;
    m_item->applySettings(m_settings);
    // Comes after applySettings(), since a thumbnail loaded before it would be made while the old
    // settings still held.
    m_item->loadThumbnail();
}

SimClockSetting::SimClockSetting(VSimulateClockMediaItem* item,
                                 const st_SimulateClockMediaStru::_SimulateClockInfo& settings)
    : m_item(item), m_settings(settings)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), settings);
    addTarget(m_item, 0);
}

SimClockSetting::SimClockSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_settings);
    addTarget(m_item, 0);
}

void SimClockSetting::redo()
{
    if (m_item)
        m_item->applySettings(m_settings);
}

TimerSetting::TimerSetting(VCountDownMediaItem* item, const st_CountDownMediaStru::_CountDownInfo& settings,
                           const QString& previousName)
    : m_item(item), m_settings(settings), m_previousName(previousName)
{
    // The name is packed by itself as argument 3, next to the previous name as argument 2, because
    // the settings node does not carry it.
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), settings, previousName, settings.name);
    addTarget(m_item, 0);
}

TimerSetting::TimerSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_settings);
    VDataPack::unpackArg<2>(m_arguments, m_previousName);
    // The edited name travels beside the settings, whose keys do not hold it.
    m_settings.name = m_previousName;
    // Argument 3 is optional, so the previous name is put in place before it is read. If it is
    // absent, both names are equal and redo() leaves the item's name alone.
    VDataPack::unpackArg<3>(m_arguments, m_settings.name);
    addTarget(m_item, 0);
}

void TimerSetting::redo()
{
    if (!m_item)
        return;
    m_item->applySettings(m_settings);
    m_item->loadThumbnail();
    // A name of blanks does not stay: going from "Break" to "  ", the item is renamed to the
    // blanks and then straight back to "Break".
    if (m_previousName != m_settings.name) {
        m_item->rename(m_settings.name, true);
        if (m_settings.name.trimmed().isEmpty())
            m_item->rename(m_previousName, true);
    }
    // Users that keep no count state are passed over, and a holder listed more than once is taken
    // once. The list is complete before the first update, so the item's users are not walked while
    // holders change.
    QList<VCountStateHolder*> holders;
    for (VCoreMediaUser* user : m_item->allUsers())
        if (auto* holder = dynamic_cast<VCountStateHolder*>(user); holder && !holders.contains(holder))
            holders << holder;
    // The direction comes from the item and the length from the new settings. With a length of 300
    // at 12:00:00, a count-down gets the reference time 12:05:00 and 300 held seconds; a count-up
    // gets 12:00:00 and 0. The lambda captures both by value, so it does not depend on this
    // function's locals.
    const bool down = m_item->countsDown();
    const qint64 length = m_settings._timingLength;
    for (VCountStateHolder* holder : holders)
        holder->updateCountState([down, length](VCountState& c) {
            const QDateTime now = QDateTime::currentDateTime();
            c.referenceTime = down ? now.addSecs(length) : now;
            c.heldSeconds = down ? length : 0;
        });
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote NumClockSetting::operationNote() const
{
    // Without an item the note is a default one, with no text.
    return m_item ? note(NoteMedia, noteText("修改时钟：%1").arg(mediaText(m_item))) : VCMD::VOperationNote{};
}

VCMD::VOperationNote SimClockSetting::operationNote() const
{
    return m_item ? note(NoteMedia, noteText("修改时钟：%1").arg(mediaText(m_item))) : VCMD::VOperationNote{};
}

VCMD::VOperationNote TimerSetting::operationNote() const
{
    return m_item ? note(NoteMedia, noteText("修改计时器：%1").arg(mediaText(m_item))) : VCMD::VOperationNote{};
}

// ---- start-up --------------------------------------------------------------------

void installClockCommands()
{
    // From here on, a request for a kind by its media type goes through runAddCommand(), so the
    // item is made by a command and not by a direct call to the manager.
    VMediaManager::registerEntranceCommand(VNumClockMediaItem::kMediaType,
                                           [](const QString& id, VMediaGroup* group) -> VMediaItemBase* {
                                               return runAddCommand(std::make_shared<AddNumClock>(id, group));
                                           });
    VMediaManager::registerEntranceCommand(VSimulateClockMediaItem::kMediaType,
                                           [](const QString& id, VMediaGroup* group) -> VMediaItemBase* {
                                               return runAddCommand(std::make_shared<AddSimClock>(id, group));
                                           });
    for (const auto& [kind, down] : {std::pair{VCountDownMediaItem::kCountDownType, true},
                                     std::pair{VCountDownMediaItem::kCountUpType, false}}) {
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const bool countDown = down;
        VMediaManager::registerEntranceCommand(kind, [countDown](const QString& id, VMediaGroup* group) {
            return runAddCommand(std::make_shared<AddTimer>(id, group, countDown));
        });
    }
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerClockCommands()
{
    // Just the setting commands are listed here; the add commands register themselves with
    // CMDIMPL_REGISTER next to their code.
    registerCommand<NumClockSetting>();
    registerCommand<SimClockSetting>();
    registerCommand<TimerSetting>();
}

void registerClockAdders()
{
    // What the add commands make, here and on every peer that replays them,
    // is known as soon as the commands are.
    registerKindAdder(AddNumClock::Type, [](const QString& id, VMediaGroup* group, const VDataPack&) {
        return VMediaManager::instance()->addNumClock(id, group);
    });
    registerKindAdder(AddSimClock::Type, [](const QString& id, VMediaGroup* group, const VDataPack&) {
        return VMediaManager::instance()->addSimClock(id, group);
    });
    registerKindAdder(AddTimer::Type, [](const QString& id, VMediaGroup* group, const VDataPack& arguments) {
        // Starts as a count-down, the same initial value as AddTimer's own flag.
        bool countDown = true;
        VDataPack::unpackArg<2>(arguments, countDown);
        return VMediaManager::instance()->addCountDown(id, group, countDown);
    });
}

}  // namespace CmdImpl::Media
