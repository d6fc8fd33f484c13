#pragma once
// The main program's picture of the video processor's cards: the input and
// output cards in the processor's slots, each with its four port records.
// Built from the device when a project is created while the processor is
// connected; held in memory only, never saved with the project, and emptied
// when a project is closed or a new one started.

#include "core/commandmanager.h"
#include "core/instance.h"
#include "devicelib/r6func.h"
#include "display/monitorinfo.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// The port-modify command the model runs itself, installed by the commands.
struct R6CardsCommandHooks
{
    // Builds the command that applies one port record (kind 0 input, 1 output).
    std::function<VCMD::CommandPtr(const std::shared_ptr<st_R6Port>& record, int kind, bool commit)> makePortModify;
};

class R6CardsManager : public QObject, public Instance<R6CardsManager>
{
    Q_OBJECT
public:
    using CardList = QList<std::shared_ptr<st_R6CardInfoStru>>;

    static R6CardsCommandHooks& commandHooks();

    // In ascending slot order; a card's ports in port order.
    const CardList& inputCards() const { return m_inputCards; }
    const CardList& outputCards() const { return m_outputCards; }
    bool isEmpty() const { return m_inputCards.isEmpty() && m_outputCards.isEmpty(); }

    // Rebuilds the cards and the processor screens from the processor's state
    // as the device library holds it; nothing while the processor is not
    // connected.
    void buildFromDevice();
    // Runs one port-modify command per stored port; false when the processor
    // is not connected.
    bool applyToDevice();
    void clear();

protected:
    void customEvent(QEvent* event) override;

private:
    friend class Instance<R6CardsManager>;
    friend bool applyR6PortSettings(R6CardsManager*, const std::shared_ptr<st_R6Port>&, int, bool);
    R6CardsManager();
    ~R6CardsManager() override;

    CardList m_inputCards;
    CardList m_outputCards;
};

// The port-modify command for the record; null when no command is installed.
VCMD::CommandPtr makePortModifyCommand(const std::shared_ptr<st_R6Port>& record, int kind, bool commit);

// Applies one port record (kind 0 input, 1 output) to the device library's
// state and makes it the model's record of that port; commit sends the port
// group to the processor. A record of the other kind, or another kind, is
// left alone. False when nothing was applied.
bool applyR6PortSettings(R6CardsManager* model, const std::shared_ptr<st_R6Port>& record, int kind, bool commit);

// The device library's form of the records' device blocks.
R6InputPort toDevicePort(const st_R6InputPortInfo& record);
void fromDevicePort(const R6InputPort& port, st_R6InputPortInfo& record);
R6OutputPort toDevicePort(const st_R6OutputPortInfo& record);
void fromDevicePort(const R6OutputPort& port, st_R6OutputPortInfo& record);
