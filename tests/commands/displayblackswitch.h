#pragma once
// The displays' black switch for programs without output windows: as the
// display manager's switch does, it records the black state in
// "RT_BlackOutput" (there are no windows to darken). Installed while the
// object lives; what was installed comes back.
#include "commands/globalcommands.h"
#include "core/configer.h"
#include "tests/keepservices.h"

class DisplayBlackSwitch
{
public:
    DisplayBlackSwitch()
        : m_saved(CmdImpl::GlobalCtrl::globalCtrlServices(), CmdImpl::GlobalCtrl::setGlobalCtrlServices)
    {
        CmdImpl::GlobalCtrl::VGlobalCtrlServices s = CmdImpl::GlobalCtrl::globalCtrlServices();
        s.blackScreen = [](bool black) { VConfiger::instance()->setValue(QStringLiteral("RT_BlackOutput"), black); };
        CmdImpl::GlobalCtrl::setGlobalCtrlServices(s);
    }

private:
    KeepServices<CmdImpl::GlobalCtrl::VGlobalCtrlServices> m_saved;
};
