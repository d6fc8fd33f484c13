#include "display/processor/r6cardsmanager.h"

void R6CardsManager::buildFromDevice() {}

bool R6CardsManager::applyToDevice()
{
    return false;
}

void R6CardsManager::clear()
{
    m_inputCards.clear();
    m_outputCards.clear();
}

bool applyR6PortSettings(R6CardsManager*, std::shared_ptr<st_R6Port>&, int, bool)
{
    return false;
}
