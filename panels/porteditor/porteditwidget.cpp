// The processor port editor's ports and canvas: the port buttons and their
// states, one canvas rect per processor screen, which port is current, the
// pending copies of port records and the output ports' geometry.
#include "panels/porteditor/porteditwidget.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/safeobject.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/processor/r6cardsmanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/renderrectmanager.h"
#include "renderedit/rendereditwidget.h"
#include "ui/uilib/cardwidget.h"

#include <QStackedWidget>

#include <cmath>

namespace {

const char* const kCanvasName = "R6ScreenEditCanvas";
constexpr quint32 kScreenColour = 0xFFFF3838u;
constexpr int kScreenTag = 2;
constexpr int kScreenFlags = 0xFFFF;

// The card with the id in the list; null when the slot holds none.
std::shared_ptr<st_R6CardInfoStru> cardById(const R6CardsManager::CardList& cards, int id)
{
    for (const auto& card : cards)
        if (card && card->iCardID == id)
            return card;
    return nullptr;
}

bool isKind(const st_R6Port* record, VMonitorEditWidgetR6::PortKind kind)
{
    // Goes by the record's real type, whichever list it came from. A null record is of neither
    // kind, as dynamic_cast of null gives null.
    return kind == VMonitorEditWidgetR6::InputKind ? dynamic_cast<const st_R6InputPortInfo*>(record) != nullptr
                                                   : dynamic_cast<const st_R6OutputPortInfo*>(record) != nullptr;
}

}  // namespace

// buildForm comes first because the steps after it use its controls. The input page is brought to
// the front before any slot is connected. Screen rects are not made here but at the first
// showEvent, on the canvas that initCanvas sets up.
VMonitorEditWidgetR6::VMonitorEditWidgetR6(QWidget* parent) : VDialogContentBase(parent)
{
    buildForm();
    m_surface->createToolButtons();
    m_stack->setCurrentIndex(1);
    connectControls();
    setPortImages();
    updatePortStates();
    fillInputCombos();
    initCanvas();
}

VMonitorEditWidgetR6::~VMonitorEditWidgetR6()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // The surface is a child and goes after this body: take the rects off it
    // first so that it never points at a destroyed rect.
    for (const auto& [key, rect] : m_rectByPort)
        m_surface->removeRenderRect(rect);
    m_rectByPort.clear();
    m_modifiedRects.clear();
    // The two containers emptied above hold plain pointers to the rects destroyed here. The
    // manager finds these rects by their owner, which addScreenRect set to this editor.
    VRenderRectManager::instance()->destroyRenderRectsOf(this);
}

// Writes neither argument, so the caller keeps the size it passed in.
void VMonitorEditWidgetR6::getDialogSize(int&, int&) {}

VUILIB::VCardWidget* VMonitorEditWidgetR6::cardWidget(int index) const
{
    // An index outside the card widgets gives null, which selectPortButton ignores: a screen on
    // card 5 asks for 10 and marks no button.
    return index >= 0 && index < int(m_cardWidgets.size()) ? m_cardWidgets[std::size_t(index)] : nullptr;
}

VRenderRectBase* VMonitorEditWidgetR6::rectOfPort(int card, int port) const
{
    const auto it = m_rectByPort.find({card, port});
    return it == m_rectByPort.end() ? nullptr : it->second;
}

// ---- port buttons --------------------------------------------------------------------

void VMonitorEditWidgetR6::updatePortStates()
{
    for (int i = 0; i < 4; ++i)
        m_controlCard->setState(i, CardPortState1);
    R6CardsManager* model = R6CardsManager::instance();
    auto stateAll = [this](const R6CardsManager::CardList& cards, int firstWidget, bool output) {
        for (const auto& card : cards) {
            // Each side has five widgets, and the limit keeps them apart: an input card 5 would
            // otherwise land on widget 5, which belongs to output card 0.
            if (!card || card->iCardID < 0 || card->iCardID > 4)
                continue;
            VUILIB::VCardWidget* widget = m_cardWidgets[std::size_t(firstWidget + card->iCardID)];
            for (const auto& port : card->ports) {
                if (!port || port->iPort < 0 || port->iPort > 3)
                    continue;
                // An input port shows state 0 while iActive is not zero and state 1 otherwise; an
                // output port shows state 3 for _outCardType 1 and state 1 for other types.
                CardPortState state = CardPortState1;
                if (output) {
                    auto* out = dynamic_cast<const st_R6OutputPortInfo*>(port.get());
                    state = out && out->_outCardType == 1 ? CardPortState3 : CardPortState1;
                } else {
                    state = port->iActive != 0 ? CardPortState0 : CardPortState1;
                }
                widget->setState(port->iPort, state);
            }
        }
    };
    stateAll(model->inputCards(), 0, false);
    stateAll(model->outputCards(), 5, true);
}

void VMonitorEditWidgetR6::selectPortButton(VUILIB::VCardWidget* widget, int port)
{
    // A port already marked is left alone. Otherwise the marks of all the port cards go first, the
    // target's own included, so the reset has to precede setSelect and one port is marked across
    // both sides.
    if (!widget || widget->isSelect(port))
        return;
    for (VUILIB::VCardWidget* card : m_cardWidgets)
        card->resetState();
    widget->setSelect(port, true);
}

// This slot and its siblings differ in their numbers and side alone: input card n uses widget n,
// output card n widget n + 5. The button is marked first, then the page follows.
void VMonitorEditWidgetR6::onInputWidgetClicked(int port)
{
    selectPortButton(m_cardWidgets[0], port);
    showInputPort(0, port);
}

void VMonitorEditWidgetR6::onInputWidget1Clicked(int port)
{
    selectPortButton(m_cardWidgets[1], port);
    showInputPort(1, port);
}

void VMonitorEditWidgetR6::onInputWidget2Clicked(int port)
{
    selectPortButton(m_cardWidgets[2], port);
    showInputPort(2, port);
}

void VMonitorEditWidgetR6::onInputWidget3Clicked(int port)
{
    selectPortButton(m_cardWidgets[3], port);
    showInputPort(3, port);
}

void VMonitorEditWidgetR6::onInputWidget4Clicked(int port)
{
    selectPortButton(m_cardWidgets[4], port);
    showInputPort(4, port);
}

void VMonitorEditWidgetR6::onOutputWidgetClicked(int port)
{
    selectPortButton(m_cardWidgets[5], port);
    showOutputPort(0, port);
}

void VMonitorEditWidgetR6::onOutputWidget1Clicked(int port)
{
    selectPortButton(m_cardWidgets[6], port);
    showOutputPort(1, port);
}

void VMonitorEditWidgetR6::onOutputWidget2Clicked(int port)
{
    selectPortButton(m_cardWidgets[7], port);
    showOutputPort(2, port);
}

void VMonitorEditWidgetR6::onOutputWidget3Clicked(int port)
{
    selectPortButton(m_cardWidgets[8], port);
    showOutputPort(3, port);
}

void VMonitorEditWidgetR6::onOutputWidget4Clicked(int port)
{
    selectPortButton(m_cardWidgets[9], port);
    showOutputPort(4, port);
}

// ---- the current port --------------------------------------------------------------

VMonitorEditWidgetR6::PortPtr VMonitorEditWidgetR6::modelPort(PortKind kind, int card, int port)
{
    // The card is found by its id but the port by its place in the card's list. The result is the
    // model's own shared record, possibly null, so it must be copied through pendingCopyOf before
    // anything is written to it.
    R6CardsManager* model = R6CardsManager::instance();
    const auto found = cardById(kind == InputKind ? model->inputCards() : model->outputCards(), card);
    if (!found || port < 0 || port >= found->ports.size())
        return nullptr;
    return found->ports.at(port);
}

void VMonitorEditWidgetR6::showInputPort(int card, int port)
{
    // The page changes even if the port does not exist; m_currentPort then stays as it was, and
    // pendingCopyOf refuses it if its kind is not the one asked for.
    m_stack->setCurrentIndex(1);
    PortPtr record = modelPort(InputKind, card, port);
    if (!record || !isKind(record.get(), InputKind))
        return;
    // A pending copy goes before the model's record, so values changed earlier but not applied
    // appear again when the operator returns to the port.
    PortPtr pending = findPendingPort(record, InputKind);
    m_currentPort = pending ? pending : record;
    fillInputPage();
}

void VMonitorEditWidgetR6::showOutputPort(int card, int port)
{
    m_stack->setCurrentIndex(0);
    PortPtr record = modelPort(OutputKind, card, port);
    if (!record || !isKind(record.get(), OutputKind))
        return;
    PortPtr pending = findPendingPort(record, OutputKind);
    m_currentPort = pending ? pending : record;
    if (VRenderRectBase* rect = rectOfPort(m_currentPort->iCard, m_currentPort->iPort)) {
        m_surface->clearSelection();
        m_surface->setRenderRectSelected(rect, true);
        // A different rect made current shows this port once more through
        // onCurrentRenderRectChanged; there the rect is current already.
        m_surface->setCurrentRenderRect(rect);
    }
    fillOutputPage();
}

VMonitorEditWidgetR6::PortPtr VMonitorEditWidgetR6::findPendingPort(const PortPtr& record, PortKind kind) const
{
    return record ? pendingAt(kind, record->iCard, record->iPort) : nullptr;
}

VMonitorEditWidgetR6::PortPtr VMonitorEditWidgetR6::pendingAt(PortKind kind, int card, int port) const
{
    // Each port has at most one copy per list, because pendingCopyOf looks here before it appends;
    // card and port numbers alone therefore identify it.
    for (const PortPtr& copy : kind == InputKind ? m_pendingInputs : m_pendingOutputs)
        if (copy->iCard == card && copy->iPort == port)
            return copy;
    return nullptr;
}

VMonitorEditWidgetR6::PortPtr VMonitorEditWidgetR6::copyOf(const PortPtr& record)
{
    // Copies through the concrete type, as a copy made through the base type would lose the input
    // or output fields. A null record fails both casts and gives null.
    if (auto* in = dynamic_cast<const st_R6InputPortInfo*>(record.get()))
        return std::make_shared<st_R6InputPortInfo>(*in);
    if (auto* out = dynamic_cast<const st_R6OutputPortInfo*>(record.get()))
        return std::make_shared<st_R6OutputPortInfo>(*out);
    return nullptr;
}

// Gives the existing copy or makes one, and null for a missing record or the wrong kind. A new
// copy is listed as pending at once, so merely asking for it puts the port among those getData
// sends.
VMonitorEditWidgetR6::PortPtr VMonitorEditWidgetR6::pendingCopyOf(PortKind kind, const PortPtr& record)
{
    if (!record || !isKind(record.get(), kind))
        return nullptr;
    if (PortPtr found = findPendingPort(record, kind))
        return found;
    PortPtr copy = copyOf(record);
    if (copy)
        (kind == InputKind ? m_pendingInputs : m_pendingOutputs).append(copy);
    return copy;
}

// Works on the current port: with an output port shown, asking for InputKind gives null and leaves
// m_currentPort alone.
VMonitorEditWidgetR6::PortPtr VMonitorEditWidgetR6::pendingPort(PortKind kind)
{
    PortPtr copy = pendingCopyOf(kind, m_currentPort);
    // The page goes on showing (and editing) the copy.
    if (copy)
        m_currentPort = copy;
    return copy;
}

// A drag can report the same rect many times; keeping it once lets getData send one change command
// per rect.
void VMonitorEditWidgetR6::markRectModified(VRenderRectBase* rect)
{
    if (rect && !m_modifiedRects.contains(rect))
        m_modifiedRects.append(rect);
}

// Searches the map backwards, from rect to port, so its cost grows with the number of screens. key
// is written only on success.
bool VMonitorEditWidgetR6::keyOfRect(VRenderRectBase* rect, PortKey& key) const
{
    for (const auto& [pair, mapped] : m_rectByPort) {
        if (mapped == rect) {
            key = pair;
            return true;
        }
    }
    return false;
}

// ---- canvas ------------------------------------------------------------------------

void VMonitorEditWidgetR6::initCanvas()
{
    int width = 0, height = 0;
    VConfiger::getCanvasMaxSize(width, height);
    // The canvas of an earlier opening is reused.
    VCanvasItem* canvas = VCanvasManager::instance()->createCanvas(
        VSafeObjectRegistry::createGuid(), QLatin1String(kCanvasName), quint32(width), quint32(height));
    if (canvas) {
        canvas->setBackColor(QColor(0, 0, 0));
        canvas->setName(QLatin1String(kCanvasName));
    }
    m_surface->setCanvas(canvas);
    m_surface->setBackColor(0);
    connect(m_surface, &VRenderEditWidget::renderRectPosChangedSignal, this,
            &VMonitorEditWidgetR6::onRenderRectGeometryChanged);
    connect(m_surface, &VRenderEditWidget::renderRectAngleChangedSignal, this,
            &VMonitorEditWidgetR6::onRenderRectGeometryChanged);
    connect(m_surface, &VRenderEditWidget::renderRectSizeChangedSignal, this,
            &VMonitorEditWidgetR6::onRenderRectGeometryChanged);
    connect(m_surface, &VRenderEditWidget::currentRenderRectChanged, this,
            &VMonitorEditWidgetR6::onCurrentRenderRectChanged);
}

void VMonitorEditWidgetR6::showEvent(QShowEvent* event)
{
    // The rects are added at the first showing only; a later one would otherwise add a second set.
    // The editor then opens on port 0 of input card 0.
    if (!m_shown) {
        m_shown = true;
        for (const auto& screen : R6MonitorManager::instance()->screens())
            if (auto* processorScreen = dynamic_cast<R6MonitorItem*>(screen.get()))
                addScreenRect(processorScreen);
        selectPortButton(m_cardWidgets[0], 0);
        showInputPort(0, 0);
    }
    VDialogContentBase::showEvent(event);
}

void VMonitorEditWidgetR6::addScreenRect(R6MonitorItem* screen)
{
    const st_R6MonitorInfoStru& r = screen->processorInfo();
    const st_MonitorInfoStru& info = screen->getInfo();
    const PortKey key{r.cardID, r.portID};
    // The port's name from the card model replaces the screen's own, which stays when the model
    // has no such port.
    QString name = info.name;
    if (PortPtr port = modelPort(OutputKind, r.cardID, r.portID))
        name = port->sName;

    VEngineApi* api = VEngineApi::current();
    VEngineObject* frame = api ? api->createFrame() : nullptr;
    if (frame)
        api->frameSetStyle(frame, VFrameStyle{0, 1, 3, 0, 0, 0});
    float radians = 0;
    info.position.angle(radians);
    // The angle arrives in radians and is rounded to whole degrees: 1.5708 gives 90.0002 and
    // becomes 90.
    const float rotation = float(std::nearbyint(double(radians) * 180.0 / 3.141592653589));

    st_RenderRectInfoStru c;
    c.name = name;
    c.owner = this;
    c.ownerKind = OwnerPanelRect;
    c.engineObject = frame;
    c.objectKind = int(VEngineObjectKind::Frame);
    c.targetObject = m_surface->canvasObject();
    c.mapper = m_surface;
    c.frameTarget = m_surface->renderTarget();
    c.frameStyle = VFrameStyle{kScreenColour, 1, 1, rotation, 3, 0};
    c.sourceRect = info.position;
    c.destRect = info.position;
    c.enabled = !info.bClosed;
    c.rotation = rotation;
    VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(c);
    // Until setOwnsEngineObject is called the frame belongs to this method, so a failed creation
    // has to release it here; afterwards the rect answers for it.
    if (!rect) {
        if (frame)
            api->release(frame);
        return;
    }
    rect->setOwnsEngineObject(true);
    m_rectByPort[key] = rect;
    m_surface->addRenderRect(rect, kScreenTag, kScreenFlags, false);
    if (rect->frame())
        rect->setFrameTitle(name, 0xFFFFFFFFu, 0xFFFFFFu, 3, 3, !info.bNameHidden);
    m_surface->setRenderRectVisible(rect, !info.bClosed);
    m_surface->updateScrollRange();
}

// Carries a choice on the canvas to the buttons and the page. A null rect, or one without a port
// in the map, changes nothing.
void VMonitorEditWidgetR6::onCurrentRenderRectChanged(VRenderRectBase* rect)
{
    PortKey key;
    if (!rect || !keyOfRect(rect, key))
        return;
    selectPortButton(cardWidget(5 + key.first), key.second);
    showOutputPort(key.first, key.second);
}

void VMonitorEditWidgetR6::onRenderRectGeometryChanged(VRenderRectBase* rect)
{
    markRectModified(rect);
    PortKey key;
    if (!rect || !keyOfRect(rect, key))
        return;
    PortPtr record = modelPort(OutputKind, key.first, key.second);
    if (!record)
        return;
    // The moved port's rectangle goes into its pending copy, never into the
    // card model's record: a move the operator cancels leaves no trace.
    PortPtr copy = pendingCopyOf(OutputKind, record);
    auto* out = dynamic_cast<st_R6OutputPortInfo*>(copy.get());
    if (!out)
        return;
    if (m_currentPort && m_currentPort->iCard == copy->iCard && m_currentPort->iPort == copy->iPort &&
        isKind(m_currentPort.get(), OutputKind))
        m_currentPort = copy;
    const PointRect& quad = rect->destRect();
    const int left = int(quad.ltx);
    const int top = int(quad.lty);
    const int right = int(quad.rbx);
    const int bottom = int(quad.rby);
    // A rect squeezed below the smallest side keeps the port's last size.
    if (right - left < kMinSide || bottom - top < kMinSide) {
        // The old edges must still be in place here, which is why left and top are written last.
        // With a port from 0 to 1920 and a new left of 100, right becomes 100 + 1920 = 2020; had
        // left been stored first, the width would come out as 1820.
        out->m_iDisplayRight = left + (out->m_iDisplayRight - out->m_iDisplayLeft);
        out->m_iDisplayBottom = top + (out->m_iDisplayBottom - out->m_iDisplayTop);
    } else {
        out->m_iDisplayRight = right;
        out->m_iDisplayBottom = bottom;
    }
    out->m_iDisplayLeft = left;
    out->m_iDisplayTop = top;
}
