#pragma once
// The main program's picture of the video processor's cards: the input and
// output cards in the processor's slots, each with its four port records.
// Built from the device when a project is created while the processor is
// connected; held in memory only, never saved with the project.

#include "core/instance.h"
#include "display/monitorinfo.h"

#include <QList>
#include <QObject>

#include <memory>

class R6CardsManager : public QObject, public Instance<R6CardsManager>
{
    Q_OBJECT
public:
    using CardList = QList<std::shared_ptr<st_R6CardInfoStru>>;

    // In ascending slot order; a card's ports in port order.
    const CardList& inputCards() const { return m_inputCards; }
    const CardList& outputCards() const { return m_outputCards; }
    bool isEmpty() const { return m_inputCards.isEmpty() && m_outputCards.isEmpty(); }

    // Rebuilds the cards and the processor screens from the processor.
    void buildFromDevice();
    // Sends every stored port record to the device library again; false when
    // the processor is not connected.
    bool applyToDevice();
    void clear();

private:
    friend class Instance<R6CardsManager>;
    friend bool applyR6PortSettings(R6CardsManager*, std::shared_ptr<st_R6Port>&, int, bool);
    R6CardsManager() = default;

    CardList m_inputCards;
    CardList m_outputCards;
};

// Applies one port record (kind 0 input, 1 output) to the device library's
// state and exchanges it with the stored record of that port; commit sends the
// port group to the processor.
bool applyR6PortSettings(R6CardsManager* model, std::shared_ptr<st_R6Port>& record, int kind, bool commit);
