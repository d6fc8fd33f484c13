/*
 * Holds the processor's input and output cards as shared port records and moves them between the
 * device library and the program. buildFromDevice reads the library into the two lists, creates
 * the processor screens and then posts a change message. In the other direction applyToDevice runs
 * one command per record, obtained through the installable hook, while applyR6PortSettings writes
 * a single record to the library and puts it in the model. The lists are emptied when a project
 * closes or finishes loading, and installProcessorCardServices connects the model to the project
 * manager and the split inputs.
 */
#include "display/processor/r6cardsmanager.h"

#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "display/displayinstall.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/processor/r6manager.h"
#include "media/splitinputs.h"
#include "model/projectmanager.h"

#include <QDebug>
#include <QEvent>

#include <array>
#include <cstring>

namespace {

// Both numbers are zero-based and index fixed-size tables, so negative values are refused as well
// as large ones.
bool validCardPort(int card, int port)
{
    return card >= 0 && card < R6CardCount && port >= 0 && port < R6PortsPerCard;
}

// Port 0 gives A and port 3 gives D.
QString portLetter(int port)
{
    return QString(QChar(char16_t(u'A' + port)));
}

// The first stored port of the list with the record's card and port.
std::shared_ptr<st_R6Port>* storedPort(R6CardsManager::CardList& cards, int card, int port)
{
    // The address of the card's own list entry is returned, so the caller can put another record
    // in its place. It is good only until that port list changes. Null entries are skipped.
    for (const auto& c : cards)
        for (auto& p : c->ports)
            if (p && p->iCard == card && p->iPort == port)
                return &p;
    return nullptr;
}

} // namespace

// ---- device blocks ---------------------------------------------------------------------

namespace {

// Each pair: a field of the record and the library's field of the same value,
// so that one list serves both directions.
// The colour fields both kinds of port have.
template <class Record, class Port, class Pair>
void eachColourField(Record& r, Port& p, Pair pair)
{
    pair(r.m_nRBrightness, p.brightness[0]);
    pair(r.m_nGBrightness, p.brightness[1]);
    pair(r.m_nBBrightness, p.brightness[2]);
    pair(r.m_nRContrast, p.contrast[0]);
    pair(r.m_nGContrast, p.contrast[1]);
    pair(r.m_nBContrast, p.contrast[2]);
}

// A field added here travels in both directions. The signal status and the iWidth and iHeight of
// an input are not in the list, because buildFromDevice takes them from a separate reading.
template <class Record, class Port, class Pair>
void eachInputField(Record& r, Port& p, Pair pair)
{
    pair(r.m_input_mode, p.mode);
    pair(r.m_width, p.activeWidth);
    pair(r.m_height, p.activeHeight);
    pair(r.m_nHotBackupEn, p.backupEnable);
    pair(r.m_nHotBackupCardID, p.backupCard);
    pair(r.m_nHotBackupPortID, p.backupPort);
    eachColourField(r, p, pair);
}

// The record keeps the library's nine timing values (clock, active size and
// porches) as 36 opaque bytes, in the library's order; they travel apart.
template <class Record, class Port, class Pair>
void eachOutputField(Record& r, Port& p, Pair pair)
{
    pair(r.m_nPortEnable, p.enable);
    pair(r.m_iValidWidth, p.validWidth);
    pair(r.m_iValidHeight, p.validHeight);
    pair(r.m_iDisplayLeft, p.left);
    pair(r.m_iDisplayTop, p.top);
    pair(r.m_iDisplayRight, p.right);
    pair(r.m_iDisplayBottom, p.bottom);
    eachColourField(r, p, pair);
}

// Both functions take the record first, so the field lists need no second version; only the side
// that is written changes. The non-const reference also makes a listed field that is not a 32-bit
// integer fail to compile in the direction that writes it.
constexpr auto toLibrary = [](const std::int32_t& record, std::int32_t& port) { port = record; };
constexpr auto fromLibrary = [](std::int32_t& record, const std::int32_t& port) { record = port; };

// The library's nine timing values, in the order the record keeps them.
template <class Port>
auto timingFields(Port& p)
{
    // The order is the storage format of m_libraryData: changing it here would put stored values
    // into the wrong fields. The pointers refer into p and must not outlive it; for a const port
    // they are pointers to const.
    return std::array{&p.pixelClock, &p.activeWidth,  &p.activeHeight, &p.hFrontPorch, &p.hSync,
                      &p.hBackPorch, &p.vFrontPorch, &p.vSync,        &p.vBackPorch};
}

} // namespace

R6InputPort toDevicePort(const st_R6InputPortInfo& r)
{
    R6InputPort p;
    eachInputField(r, p, toLibrary);
    return p;
}

// Overwrites only the listed fields, so names, card and port numbers and signal state already in
// the record survive.
void fromDevicePort(const R6InputPort& p, st_R6InputPortInfo& r)
{
    eachInputField(r, p, fromLibrary);
}

R6OutputPort toDevicePort(const st_R6OutputPortInfo& r)
{
    R6OutputPort p;
    eachOutputField(r, p, toLibrary);
    std::int32_t values[9];
    // Nine 32-bit values must fill the 36 bytes exactly, or the copy below would run past one side
    // or leave part of it unset.
    static_assert(sizeof(values) == sizeof(r.m_libraryData));
    // Copied as bytes, because reading the opaque field through an integer pointer could break
    // alignment and aliasing rules.
    std::memcpy(values, r.m_libraryData, sizeof(values));
    const auto fields = timingFields(p);
    for (std::size_t i = 0; i < fields.size(); ++i)
        *fields[i] = values[i];
    return p;
}

void fromDevicePort(const R6OutputPort& p, st_R6OutputPortInfo& r)
{
    eachOutputField(r, p, fromLibrary);
    std::int32_t values[9];
    const auto fields = timingFields(p);
    for (std::size_t i = 0; i < fields.size(); ++i)
        values[i] = *fields[i];
    std::memcpy(r.m_libraryData, values, sizeof(values));
}

// ---- the model ---------------------------------------------------------------------------

R6CardsManager::R6CardsManager()
{
    // A closed project or a new one leaves the processor's picture behind.
    VMsgEngine::instance()->subscribe(this, MsgId::ProjectClosing);
    VMsgEngine::instance()->subscribe(this, MsgId::ProjectLoadFinished);
}

R6CardsManager::~R6CardsManager()
{
    // The subscriptions refer to this object, so they must end before it does.
    VMsgEngine::instance()->unsubscribeAll(this);
}

R6CardsCommandHooks& R6CardsManager::commandHooks()
{
    // A local static is built on first use, so hooks can be installed during static initialisation
    // whatever the order of the source files.
    static R6CardsCommandHooks hooks;
    return hooks;
}

void R6CardsManager::customEvent(QEvent* event)
{
    const int id = int(event->type());
    if (id == MsgId::ProjectClosing || id == MsgId::ProjectLoadFinished)
        clear();
}

// Drops the model's references only: a record that someone else still holds stays alive. The
// processor screens are not touched and no message is posted.
void R6CardsManager::clear()
{
    m_inputCards.clear();
    m_outputCards.clear();
}

void R6CardsManager::buildFromDevice()
{
    R6Manager* binding = R6Manager::instance();
    R6Func* device = binding->getR6Func();
    // Leaves before anything is cleared, so a call without a connection keeps the cards already
    // held.
    if (!device || !binding->isConnected())
        return;
    const R6HardwareInfo slotInfo = binding->deviceInfo();

    m_inputCards.clear();
    R6InputInfo signal;
    device->GetInputInfo(signal);
    for (int i = 0; i < R6CardCount; ++i) {
        // A slot whose record starts with 255 gets no card, so a card's place in the list can
        // differ from its iCardID. With cards in slots 0 and 2 only, the second list entry has
        // iCardID 2.
        if (slotInfo.records[i][0] == 255)
            continue;
        auto card = std::make_shared<st_R6CardInfoStru>();
        card->iCardType = 0;
        card->iCardID = i;
        for (int j = 0; j < R6PortsPerCard; ++j) {
            auto port = std::make_shared<st_R6InputPortInfo>();
            port->iCard = i;
            port->iPort = j;
            R6InputPort block;
            device->GetInputPort(block, i, j);
            fromDevicePort(block, *port);
            // Names count cards from 1 and use letters for ports: card 1, port 2 ends in 2-C.
            port->sName = tr("输入口%1-%2").arg(i + 1).arg(portLetter(j));
            port->sDisplayName = port->sName;
            // The signal state comes from the single GetInputInfo reading made before the loop,
            // not from the port's own block.
            port->iActive = signal.ports[i][j].status;
            port->iWidth = signal.ports[i][j].width;
            port->iHeight = signal.ports[i][j].height;
            card->ports.append(port);
        }
        m_inputCards.append(card);
    }

    m_outputCards.clear();
    for (int i = 0; i < R6CardCount; ++i) {
        // Output cards start at record 5 of the same table, so output card 2 is described by
        // record 7.
        const std::int32_t type = slotInfo.records[5 + i][0];
        if (type == 255)
            continue;
        auto card = std::make_shared<st_R6CardInfoStru>();
        card->iCardType = 1;
        card->iCardID = i;
        for (int j = 0; j < R6PortsPerCard; ++j) {
            auto port = std::make_shared<st_R6OutputPortInfo>();
            port->iCard = i;
            port->iPort = j;
            R6OutputPort block;
            device->GetOutputPort(block, i, j);
            fromDevicePort(block, *port);
            port->_outCardType = type;
            port->sName = tr("输出口%1-%2").arg(i + 1).arg(portLetter(j));
            port->sDisplayName = port->sName;
            card->ports.append(port);
        }
        m_outputCards.append(card);
    }

    // One processor screen per output port, placed where the port shows on
    // the processor's output layout. Screens of an earlier reading go first.
    R6MonitorManager* screens = R6MonitorManager::instance();
    screens->clear();
    for (const auto& card : std::as_const(m_outputCards)) {
        for (int j = 0; j < card->ports.size(); ++j) {
            auto* port = static_cast<st_R6OutputPortInfo*>(card->ports.at(j).get());
            // On a card of type 1 only the even ports, 0 and 2, are enabled. This has to come
            // before bClosed is derived from the flag below.
            if (port->_outCardType == 1)
                port->m_bEnableOutput = (j % 2 == 0);
            st_R6MonitorInfoStru info;
            info.guid = VSafeObjectRegistry::createGuid();
            info.virtualID.clear();
            info.bNameHidden = false;
            info.bClosed = !port->m_bEnableOutput;
            info.cardType = 1;
            info.cardID = port->iCard;
            info.portID = port->iPort;
            const double l = port->m_iDisplayLeft, t = port->m_iDisplayTop;
            const double r = port->m_iDisplayRight, b = port->m_iDisplayBottom;
            // The corners run left top, right top, left bottom, right bottom. A port showing 1920
            // to 3840 across and 0 to 1080 down gets those layout corners, while originalrect
            // keeps just the size, 1920x1080 at the origin.
            info.position = PointRect{l, t, r, t, l, b, r, b};
            info.originalrect = QRect(0, 0, port->m_iDisplayRight - port->m_iDisplayLeft,
                                      port->m_iDisplayBottom - port->m_iDisplayTop);
            screens->addProcessorScreen(info);
        }
    }
    // Posted last, so that a receiver finds both the cards and the screens rebuilt.
    VMsgEngine::instance()->postMessage(MsgId::ProcessorCardsChanged, false);
}

// The result tells only whether the processor was connected; ports for which no command can be
// made are passed over.
bool R6CardsManager::applyToDevice()
{
    if (!R6Manager::instance()->isConnected())
        return false;
    // Copies: each command makes its record the stored one while we go.
    const CardList inputs = m_inputCards;
    const CardList outputs = m_outputCards;
    for (const auto& [cards, kind] : {std::pair{&inputs, 0}, std::pair{&outputs, 1}}) {
        for (const auto& card : *cards) {
            // The copied card lists still share their card objects, so replacing a stored record
            // changes card->ports itself. Looping over a copy of that list keeps the iteration and
            // the current record valid.
            const auto ports = card->ports;
            for (const auto& port : ports) {
                if (VCMD::CommandPtr command = makePortModifyCommand(port, kind, false))
                    VCMD::runCommand(command);
            }
        }
    }
    return true;
}

VCMD::CommandPtr makePortModifyCommand(const std::shared_ptr<st_R6Port>& record, int kind, bool commit)
{
    // Calling an empty std::function would throw, so a missing hook yields a null command instead.
    const auto& make = R6CardsManager::commandHooks().makePortModify;
    return make ? make(record, kind, commit) : VCMD::CommandPtr();
}

// The steps run in order: check the record, write it to the library, swap it into the model, then
// commit if asked. Without a device library the model is still updated.
bool applyR6PortSettings(R6CardsManager* model, const std::shared_ptr<st_R6Port>& record, int kind, bool commit)
{
    if (!model || !record)
        return false;
    // Card and port numbers index the library's fixed tables: a record from a
    // peer or a file outside them never reaches it.
    if (!validCardPort(record->iCard, record->iPort)) {
        qWarning() << "R6CardsManager: a port record for card" << record->iCard << "port" << record->iPort
                   << "is outside the processor's cards and is not applied";
        return false;
    }
    R6Func* device = R6Manager::instance()->getR6Func();
    if (kind == 0) {
        // The cast checks that the record really is of the kind the caller named; a mismatch gives
        // null and nothing is written.
        auto* input = dynamic_cast<st_R6InputPortInfo*>(record.get());
        if (!input)
            return false;
        if (device)
            device->SetInputPort(input->iCard, input->iPort, toDevicePort(*input));
        std::shared_ptr<st_R6Port>* stored = storedPort(model->m_inputCards, input->iCard, input->iPort);
        // The pointer is swapped, not the contents, so the model now shares this record with the
        // caller and later changes to it show in the model.
        if (stored)
            *stored = record;
        // Follows SetInputPort so that the commit covers the values just written.
        if (commit && device)
            device->SetValue2(4);
        return stored != nullptr;
    }
    if (kind == 1) {
        auto* output = dynamic_cast<st_R6OutputPortInfo*>(record.get());
        if (!output)
            return false;
        // This changes the caller's record itself, before it is converted, so the library and the
        // model both get a zero valid size unless bSetValidRect is set.
        if (!output->bSetValidRect) {
            output->m_iValidWidth = 0;
            output->m_iValidHeight = 0;
        }
        if (device)
            device->SetOutputPort(output->iCard, output->iPort, toDevicePort(*output));
        // Carries the enable flag and display name over to the screen standing for this port, and
        // stops at the first match. Position and size of the screen stay as buildFromDevice set
        // them.
        for (const auto& screen : R6MonitorManager::instance()->screens()) {
            auto* processorScreen = dynamic_cast<R6MonitorItem*>(screen.get());
            if (!processorScreen)
                continue;
            const st_R6MonitorInfoStru& info = processorScreen->processorInfo();
            if (info.cardID != output->iCard || info.portID != output->iPort)
                continue;
            processorScreen->getInfo().bClosed = !output->m_bEnableOutput;
            processorScreen->getInfo().name = output->sDisplayName;
            break;
        }
        std::shared_ptr<st_R6Port>* stored = storedPort(model->m_outputCards, output->iCard, output->iPort);
        if (stored)
            *stored = record;
        if (commit && device)
            device->SetValue2(2);
        return stored != nullptr;
    }
    return false;
}

// ---- start-up wiring -------------------------------------------------------------------

void installProcessorCardServices()
{
    R6CardsManager* cards = R6CardsManager::instance();
    // A project created while the processor is connected reads its cards.
    VProjectManager* projects = VProjectManager::instance();
    // The current services are read, changed in one member and set again, so members installed
    // elsewhere are kept.
    VProjectManagerServices services = projects->services();
    services.loadCardsFromDevice = [cards] { cards->buildFromDevice(); };
    projects->setServices(services);
    // The split group's children stand for the processor's input ports.
    VSplitInputServices split = splitInputServices();
    // The lists are read at each call, so the result follows every rebuild or clearing of the
    // cards.
    split.processorInputPorts = [cards] {
        QList<VSplitInputPort> ports;
        for (const auto& card : cards->inputCards())
            for (const auto& port : card->ports)
                ports.append({port->iCard, port->iPort, port->iActive, port->sName, port->sDisplayName});
        return ports;
    };
    setSplitInputServices(split);
}

namespace {

// decltype(auto) keeps the reference that commandHooks returns; plain auto would return a copy,
// and a hook installed there would be lost.
const VHookGroup kDisplayProcessorCardsHooks(
    "display.processorCards",
    []() -> decltype(auto) { return R6CardsManager::commandHooks(); },
    OST_HOOK(R6CardsCommandHooks, makePortModify));

} // namespace
