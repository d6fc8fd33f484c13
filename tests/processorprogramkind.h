#pragma once
// The processor canvases' program kind as start-up installs it, for as long as
// the object lives; the program manager's services come back after it.
#include "display/processor/r6programitem.h"
#include "model/programmanager.h"
#include "tests/keepservices.h"

class ProcessorProgramKind
{
public:
    ProcessorProgramKind()
        : m_keep(VProgramManager::instance()->services(),
                 [](VProgramManagerServices s) { VProgramManager::instance()->setServices(std::move(s)); })
    {
        installProcessorProgramServices();
    }

private:
    KeepServices<VProgramManagerServices> m_keep;
};
