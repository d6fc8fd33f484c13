// The data side of the central-control protocol: preplan and effect
// addressing, effect parameters from a frame, and the long replies (recent
// projects, the lists of group 3 and the two status reports).

#include "control/controldata.h"

#include "commands/preplangroupcommands.h"
#include "commands/preplaninvoker.h"
#include "control/basecontrol.h"
#include "control/centralframe.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "effects/rendereffectobj.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/renderrect.h"
#include "network/lannetworkmanager.h"

#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>

namespace CentralControlData {

namespace {

bool realMode()
{
    return VConfiger::instance()->getBool(QStringLiteral("RealMode"));
}

}  // namespace

QString mainKvGroupName()
{
    return VMediaManager::mainKvGroupName();
}

// Without the main key-visual group the later groups move up one row: of A, main, B, the last has
// index 2 with keepMainKv and index 1 without. An index is therefore only valid for the same
// choice of keepMainKv.
PrePlanGroups prePlanGroups(bool keepMainKv)
{
    PrePlanGroups groups;
    groups.names = VMediaManager::instance()->libraryPrePlanGroupNames();
    groups.byGroup = VMediaManager::instance()->prePlansByGroup();
    // Names and map are trimmed together, so a name in the list and its preplans stay in step.
    if (!keepMainKv) {
        groups.names.removeAll(mainKvGroupName());
        groups.byGroup.remove(mainKvGroupName());
    }
    return groups;
}

QList<VPrePlanMediaItem*> mainKvPrePlans()
{
    return VMediaManager::instance()->prePlansByGroup().value(mainKvGroupName());
}

VPrePlanMediaItem* currentPrePlan()
{
    const VPrePlanGroupListHooks& list = prePlanGroupListHooks();
    // RealMode chooses the output side over the edit side, as currentProgram() does, so preplan
    // and program describe the same side. A hook that is not set gives null.
    const auto& current = realMode() ? list.currentOutputPrePlan : list.currentEditPrePlan;
    return current ? current() : nullptr;
}

VPrePlanMediaItem* currentMainKv()
{
    const VPrePlanGroupListHooks& list = prePlanGroupListHooks();
    const auto& current = realMode() ? list.currentOutputMainKv : list.currentEditMainKv;
    return current ? current() : nullptr;
}

int currentGroupRow()
{
    const VPrePlanGroupListHooks& list = prePlanGroupListHooks();
    return list.currentGroupRow ? list.currentGroupRow() : -1;
}

void playPrePlan(VPrePlanMediaItem* preplan)
{
    VPreplanInvoker::switchPrePlan(preplan, false, true);
}

VProgramItem* canvasProgram(const QString& canvasName)
{
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(canvasName);
    return canvas ? canvas->currentProgram() : nullptr;
}

VProgramItem* currentProgram()
{
    return canvasProgram(realMode() ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas"));
}

// Items come layer by layer in the order of layerList(). A null program gives an empty list, so
// callers can loop without a check of their own.
QList<VProgramFileItemBase*> programFileItems(VProgramItem* program)
{
    QList<VProgramFileItemBase*> items;
    if (!program)
        return items;
    for (VProgramLayerItem* layer : program->layerList())
        if (layer)
            items.append(layer->fileItems());
    return items;
}

// Maps a control position b, 0 to 1, to the parameter names and the value range of one effect: id
// 13 with b = 0.25 sets offsetAngle to 90. An id without a rule returns false and leaves out
// empty.
bool effectValueFor(int effectId, float b, EffectValue& out)
{
    // The caller divides a 16-bit number by 4050, so b can come in as high as about 16.2.
    b = std::clamp(b, 0.0f, 1.0f);
    out = EffectValue();
    auto set = [&out](std::initializer_list<const char*> names, float value) {
        for (const char* name : names)
            out.names << QString::fromLatin1(name);
        out.value = value;
        return true;
    };
    switch (effectId) {
    case 1:
        return set({"r"}, b);
    case 3:
        // set() fills only names and value, so the flag is set here. The switch turns on from 0.8,
        // which is a raw value of 3240 out of 4050.
        out.isBool = true;
        return set({"bx"}, b >= 0.8f ? 1.0f : 0.0f);
    case 9:
        return set({"left"}, b);
    case 10:
        return set({"border"}, b * 0.5f);
    case 11:
        return set({"radius"}, b * 0.5f);
    case 12:
        return set({"r"}, b * 0.5f);
    case 13:
        return set({"offsetAngle"}, b * 360.0f);
    case 14:
        // Spreads b over -1 to 1, with the middle position giving 0.
        return set({"r"}, 2 * b - 1);
    case 15:
        return set({"centerx"}, b);
    case 16:
    case 17:
        return set({"sampleSpeed"}, b);
    case 18:
        return set({"sampleSpeed"}, b * 10);
    case 19:
        return set({"period"}, b * 100);
    case 20:
        // Runs backwards, from 5050 at b = 0 down to 50 at b = 1; the next case runs from 5500
        // down to 500.
        return set({"period"}, 5050 - b * 5000);
    case 21:
        return set({"period"}, 5500 - b * 5000);
    case 23:
        return set({"offx"}, b);
    case 24:
        return set({"feather"}, b);
    case 25:
        return set({"alpha"}, 1 - b);
    case 26:
        // One position moves all four sides by the same amount.
        return set({"left", "right", "up", "down"}, b);
    case 27:
        return set({"distance"}, b * 200);
    default:
        return false;
    }
}

// Encodes in the locale's codec until the next character would pass maxBytes, then stops. With a
// limit of 4 and characters of three bytes each, one character is kept; a limit of 0 gives an
// empty result.
QByteArray encodeName(const QString& name, int maxBytes)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    QByteArray out;
    // Whole characters only (a surrogate pair is one), so a cut never splits one.
    for (int i = 0; i < name.size();) {
        const int width = (name.at(i).isHighSurrogate() && i + 1 < name.size()) ? 2 : 1;
        const QByteArray bytes = codec->fromUnicode(name.mid(i, width));
        if (out.size() + bytes.size() > maxBytes)
            break;
        out.append(bytes);
        i += width;
    }
    return out;
}

QList<QByteArray> recentProjectNames()
{
    std::vector<RecentProject> projects;
    VConfigLoader::instance()->projects(projects);
    QList<QByteArray> names;
    // The reply is 17 bytes and the names; all of it fits 1024 bytes.
    int budget = CentralFrame::kMaxLength - 17;
    // Nine is the number of length bytes, 5 to 13, that sendProjectList has in front of the names.
    for (std::size_t k = 0; k < projects.size() && k < 9; ++k) {
        QString name = projects[k].name;
        // Only the last suffix goes: "show.v2.prj" becomes "show.v2".
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        if (dot >= 0)
            name = name.left(dot);
        // A length must fit one byte, and all names share the budget of 1007. With long
        // single-byte names, three of 255 leave 242 for the fourth; later names are still listed,
        // but empty, so their positions hold.
        const QByteArray encoded = encodeName(name, std::min(255, budget));
        budget -= int(encoded.size());
        names << encoded;
    }
    return names;
}

}  // namespace CentralControlData

using namespace CentralControlData;

namespace {

// Low byte first, as declaredLength reads it: 300 is stored as 0x2C, 0x01.
void putLength(std::uint8_t* t, int length)
{
    t[3] = std::uint8_t(length & 0xFF);
    t[4] = std::uint8_t((length >> 8) & 0xFF);
}

// The list entry of group 3 at pos: index, 0x80, length, name; the position after it.
int putEntry(std::uint8_t* t, int pos, int index, const QByteArray& name)
{
    t[pos] = std::uint8_t(index);
    t[pos + 1] = 0x80;
    // The length has one byte, so callers cut the name to 255 first. A name of 5 bytes put at 8
    // makes the function return 16.
    t[pos + 2] = std::uint8_t(name.size());
    std::copy(name.constBegin(), name.constEnd(), t + pos + 3);
    return pos + 3 + int(name.size());
}

// Entries stop once one ends beyond byte 512; every name is cut to 255 bytes,
// so the frame stays within its buffer.
constexpr int kListStop = 512;

}  // namespace

bool CBaseControl::sendProjectList()
{
    clearTransmitBuffer();
    std::uint8_t* t = tx();
    t[1] = 0x00;
    t[2] = 16;
    // Names start at 14 even when there are fewer than nine, because their lengths have fixed
    // places from byte 5 on.
    int pos = 14;
    const QList<QByteArray> names = recentProjectNames();
    for (int k = 0; k < names.size(); ++k) {
        t[5 + k] = std::uint8_t(names.at(k).size());
        std::copy(names.at(k).constBegin(), names.at(k).constEnd(), t + pos);
        pos += int(names.at(k).size());
    }
    // pos is the first free byte; the three added are the checksum, CR and LF.
    putLength(t, pos + 3);
    return sendFrame();
}

// Byte 5 of the request chooses the list: 0 the group names from p[7] to p[8], 1 the preplans of
// group p[6] from p[7] on, 2 the effect names. Group indexes here count without the main
// key-visual group.
void CBaseControl::sendListReply(const std::uint8_t* p)
{
    const int list = p[5];
    if (list < 0 || list > 2)
        return;
    const PrePlanGroups groups = prePlanGroups(false);
    // Checked before the buffer is touched: a list that sends nothing leaves it.
    if (list == 0 && (groups.names.isEmpty() || p[8] < p[7]))
        return;
    // The group index comes from the peer and is used with at() further down, which needs it in
    // range.
    if (list == 1 && (p[6] >= groups.names.size() || p[8] < p[7]))
        return;
    clearTransmitBuffer();
    std::uint8_t* t = tx();
    t[1] = 0x03;
    t[2] = 0x00;
    t[5] = p[5];
    t[6] = p[6];
    int pos = 8;
    int count = 0;
    if (list == 0) {
        // The stop is tested before an entry is written, so the last one may start at 512. With a
        // name of 255 bytes it ends at 770, and the whole frame has at most 773 bytes.
        for (int a = p[7]; a <= p[8] && a < groups.names.size() && pos <= kListStop; ++a) {
            pos = putEntry(t, pos, a, encodeName(groups.names.at(a), 255));
            ++count;
        }
        // A range that starts behind the last group finds no entry and gets no reply.
        if (count == 0)
            return;
    } else if (list == 1) {
        const QList<VPrePlanMediaItem*> preplans = groups.group(groups.names.at(p[6]));
        // Unlike the group list, an empty group or a start behind its end is still answered, with
        // a count of 0.
        for (int i = p[7]; i < preplans.size() && pos <= kListStop; ++i) {
            // A null preplan keeps its entry with an empty name, so the entries after it keep
            // their indexes.
            const QString name = preplans.at(i) ? preplans.at(i)->name() : QString();
            pos = putEntry(t, pos, i, encodeName(name, 255));
            ++count;
        }
    } else {
        for (int j = 0; j < effectCatalogue.size() && pos <= kListStop; ++j) {
            pos = putEntry(t, pos, j, encodeName(effectCatalogue.at(j).displayName, 255));
            ++count;
        }
        count = int(effectCatalogue.size());
    }
    t[7] = std::uint8_t(count);
    putLength(t, pos + 3);
    sendFrame();
}

// The index counts groups as the peer sees them. Outside mode 1 the main key-visual group is
// hidden from the peer, so an index at or behind its row is moved up by one: of A, main, B, index
// 1 becomes 2 and selects B.
bool CBaseControl::switchPrePlanGroup(int index)
{
    const QStringList names = VMediaManager::instance()->libraryPrePlanGroupNames();
    const int mainKv = int(names.indexOf(mainKvGroupName()));
    if (controlMode() != 1 && mainKv >= 0 && index >= mainKv)
        ++index;
    if (index < 0 || index >= names.size())
        return false;
    // The switch itself is left to whoever handles the message; true only says that the index was
    // valid and the message was posted.
    VMsgEngine::instance()->postAny(MsgId::PreplanGroupRowChosen, index, true);
    return true;
}

void CBaseControl::switchEffect(int effectNumber, int onOff)
{
    // Effect numbers count from 1, so 0 stands for no effect and the catalogue is read at
    // effectNumber - 1.
    if (effectNumber == 0 || effectNumber > effectCatalogue.size() || (onOff != 0 && onOff != 1))
        return;
    const EffectDefinition& definition = effectCatalogue.at(effectNumber - 1);
    // The change goes to every file item on every layer of the current program; without a program
    // nothing happens.
    for (VProgramFileItemBase* item : programFileItems(currentProgram())) {
        if (onOff == 1)
            item->addEffect(definition.id, definition.params);
        else
            item->removeEffect(definition.id);
    }
}

// Byte 5 holds the number of entries. Each entry is an effect number counted from 1, then the
// value with its high byte first, the reverse of the length field's order.
void CBaseControl::setEffectParameters(const std::uint8_t* p)
{
    const int count = p[5];
    const QList<VProgramFileItemBase*> items = programFileItems(currentProgram());
    // Entries run from byte 6, three bytes each, within the work frame.
    for (int k = 0; k < count && 6 + 3 * k + 2 < kBufferSize; ++k) {
        const std::uint8_t* entry = p + 6 + 3 * k;
        const int e = entry[0];
        // A bad effect number skips only its own entry; the ones after it are still applied.
        if (e == 0 || e > effectCatalogue.size())
            continue;
        const int id = effectCatalogue.at(e - 1).id;
        // 4050 is full scale: bytes 0x07 0xE9 are 2025 and give 0.5.
        const float b = float(entry[1] * 256 + entry[2]) / 4050.0f;
        EffectValue value;
        const bool known = effectValueFor(id, b, value);
        for (VProgramFileItemBase* item : items) {
            VRenderRectBase* rect = item->renderRect();
            const auto effect = rect ? rect->effectInstance(id) : nullptr;
            // Only effects the item already has are changed; this path never adds one.
            if (!effect)
                continue;
            EffectParams params = effect->params();
            if (known) {
                for (const QString& name : value.names) {
                    const bool has = std::any_of(params.cbegin(), params.cend(),
                                                 [&name](const EffectParam& param) { return param.name == name; });
                    // Names the effect does not have are passed over, so its set of parameters
                    // stays the same.
                    if (!has)
                        continue;
                    if (value.isBool)
                        setEffectParamValue(params, name, QString::fromLatin1(value.value != 0 ? "TRUE" : "FALSE"));
                    else
                        setEffectParamValue(params, name, value.value);
                }
            }
            // Also reached for an id without a rule; the parameters then go back as they were
            // read.
            item->modifyEffect(id, params);
        }
    }
}

// The report has a fixed length of 49: 10 bytes up to the bit map, 9 groups of 4 bytes, then
// checksum, CR and LF. A change to any of these parts has to change the length too.
bool CBaseControl::sendStatus()
{
    clearTransmitBuffer();
    std::uint8_t* t = tx();
    t[1] = 0x02;
    t[2] = 0xFF;
    putLength(t, 49);
    const bool keepMainKv = controlMode() == 1;
    const PrePlanGroups groups = prePlanGroups(keepMainKv);
    VProgramItem* program = currentProgram();
    // Bit 0 is black output. Bit 1 means not playing, and a missing program counts as that.
    t[5] = std::uint8_t((VConfiger::instance()->getBool(QStringLiteral("RT_BlackOutput")) ? 1 : 0) |
                        ((!program || !program->isPlaying()) ? 2 : 0));
    const QList<VPrePlanMediaItem*> mainKv = mainKvPrePlans();
    VPrePlanMediaItem* kv = currentMainKv();
    // Positions count from 1 and 0 means none; indexOf gives -1 for an item not in the list, which
    // also ends as 0.
    t[6] = std::uint8_t(kv ? mainKv.indexOf(kv) + 1 : 0);
    // One bit per existing preplan, at most six: three preplans give 0x07.
    for (int i = 0; i < 6; ++i)
        if (mainKv.size() > i)
            t[7] |= std::uint8_t(1 << i);
    // In mode 1 the main key-visual group is among the reported groups, so its current preplan can
    // be given as the current one and goes before the ordinary one.
    VPrePlanMediaItem* current = (keepMainKv && kv) ? kv : currentPrePlan();
    if (current) {
        const int groupIndex = int(groups.names.indexOf(current->planGroup()));
        t[8] = std::uint8_t(groupIndex >= 0 ? groupIndex + 1 : 0);
        t[9] = std::uint8_t(std::max(0, int(groups.group(current->planGroup()).indexOf(current)) + 1));
    }
    for (int k = 0; k < 9 && k < groups.names.size(); ++k) {
        const int size = int(groups.group(groups.names.at(k)).size());
        // Preplan 10 of group 1, both counted from 0, sets bit 2 of byte 10 + 4 + 1 = 15. Preplans
        // from the 33rd on have no bit, and the last map byte is 45, just before the checksum.
        for (int j = 0; j < 32 && j < size; ++j)
            t[10 + 4 * k + j / 8] |= std::uint8_t(1 << (j % 8));
    }
    return sendFrame();
}

// Uses the same group and command bytes as sendStatus, but its length depends on the number of
// groups and effects. Bytes up to 27 have fixed places; from 28 on pos moves along, so an added
// byte there shifts all that follow.
bool CBaseControl::sendStatusEx()
{
    // Many bytes below are built by or-ing bits in, so they rely on a cleared buffer.
    clearTransmitBuffer();
    std::uint8_t* t = tx();
    VConfiger* config = VConfiger::instance();
    t[1] = 0x02;
    t[2] = 0xFF;
    if (VLanNetWorkManager::instance()->role() == OstrevaneRole_Master)
        t[7] |= 0x40;
    if (isEnabled())
        t[7] |= 0x80;
    if (!config->getBool(QStringLiteral("RealMode")))
        t[8] |= 0x02;
    if (config->getBool(QStringLiteral("RT_Locked")))
        t[8] |= 0x04;
    // States 0, 1 and 2 become bits 1, 2 and 4; another state or no program gives 0. Only the low
    // three bits are used, which leaves 0x08 and 0x10 of byte 11 for mute and black output.
    auto playBits = [](VProgramItem* program) -> std::uint8_t {
        if (!program)
            return 0;
        const int state = program->playState();
        return (state >= 0 && state <= 2) ? std::uint8_t(1 << state) : 0;
    };
    t[11] = playBits(canvasProgram(QStringLiteral("OutputCanvas")));
    if (config->getBool(QStringLiteral("Mute")))
        t[11] |= 0x08;
    if (config->getBool(QStringLiteral("RT_BlackOutput")))
        t[11] |= 0x10;
    t[12] = playBits(canvasProgram(QStringLiteral("EditCanvas")));
    const QList<VPrePlanMediaItem*> mainKv = mainKvPrePlans();
    VPrePlanMediaItem* kv = currentMainKv();
    t[13] = std::uint8_t(kv ? mainKv.indexOf(kv) + 1 : 0);
    for (int i = 0; i < 8 && i < mainKv.size(); ++i)
        t[14] |= std::uint8_t(1 << i);
    t[19] = std::uint8_t(config->getInt(QStringLiteral("Volume")) & 0xFF);
    // Counted in hundreds and split by 255, not 256: a setting of 30000 gives 300, sent as 1 and
    // 45, to be read as 1 * 255 + 45. Negative settings are sent as 0.
    const int s = std::max(0, config->getInt(QStringLiteral("SwitchEffLen")) / 100);
    t[20] = std::uint8_t(std::min(255, s / 255));
    t[21] = std::uint8_t(s % 255);
    const int seek = std::max(0, readRegistryValue(QStringLiteral("seekStep"), 200).toInt());
    t[24] = std::uint8_t(std::min(255, seek / 255));
    t[25] = std::uint8_t(seek % 255);
    // Preplan block: the main key-visual group left out.
    const PrePlanGroups groups = prePlanGroups(false);
    int pos = 28;
    // While a main key-visual preplan is current, byte 13 reports it and the group and position
    // here are both 0.
    VPrePlanMediaItem* current = kv ? nullptr : currentPrePlan();
    int groupIndex = current ? int(groups.names.indexOf(current->planGroup())) : -1;
    int position = (current && groupIndex >= 0) ? int(groups.group(current->planGroup()).indexOf(current)) : -1;
    // Group and position are both filled or both 0, so the peer never gets half an address.
    t[pos++] = std::uint8_t(groupIndex >= 0 && position >= 0 ? groupIndex + 1 : 0);
    t[pos++] = std::uint8_t(groupIndex >= 0 && position >= 0 ? position + 1 : 0);
    // Without a list to ask, currentGroupRow() is -1 and goes out as 0xFF.
    t[pos++] = std::uint8_t(currentGroupRow() & 0xFF);
    // At most as many groups as keep the frame within its buffer.
    const int groupCount = std::min(int(groups.names.size()), 255);
    t[pos++] = std::uint8_t(groupCount);
    // One size byte per group from byte 32 on, in the order of the names; a group of more than 255
    // preplans is reported as 255.
    for (int k = 0; k < groupCount && pos < 600; ++k)
        t[pos++] = std::uint8_t(std::min(255, int(groups.group(groups.names.at(k)).size())));
    // Effect block: one bit per catalogue entry applied and on somewhere on the current program.
    const int effects = int(effectCatalogue.size());
    t[pos++] = std::uint8_t(effects);
    const QList<VProgramFileItemBase*> items = programFileItems(currentProgram());
    for (int j = 0; j < effects; ++j) {
        const int id = effectCatalogue.at(j).id;
        const bool on = std::any_of(items.cbegin(), items.cend(), [id](VProgramFileItemBase* item) {
            VRenderRectBase* rect = item->renderRect();
            const auto effect = rect ? rect->effectInstance(id) : nullptr;
            return effect && effect->isEnabled();
        });
        // Effect j = 10 is bit 2 of the second byte. pos stays at the first byte of the map until
        // all bits are set.
        if (on)
            t[pos + j / 8] |= std::uint8_t(1 << (j % 8));
    }
    // Rounds up to whole bytes: 20 effects take 3.
    pos += (effects + 7) / 8;
    putLength(t, pos + 3);
    return sendFrame();
}
