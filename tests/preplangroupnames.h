#pragma once
// The preplan-group list's groupNames hook for test programs and cases that
// make no list, for the stand-in's lifetime (the hook as it was comes back
// after). The list's rows are the library's preplan sub-groups in their
// order (it takes them when the library loads and follows every group change
// the commands make), so the stand-in answers with those, as the list would.
// A list made meanwhile fills the hook with itself.
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"

#include <functional>

class PrePlanGroupNamesStandIn
{
public:
    PrePlanGroupNamesStandIn() : m_saved(prePlanServices().groupNames)
    {
        VPrePlanServices services = prePlanServices();
        services.groupNames = [] { return VMediaManager::instance()->libraryPrePlanGroupNames(); };
        setPrePlanServices(services);
    }
    ~PrePlanGroupNamesStandIn()
    {
        VPrePlanServices services = prePlanServices();
        services.groupNames = m_saved;
        setPrePlanServices(services);
    }
    PrePlanGroupNamesStandIn(const PrePlanGroupNamesStandIn&) = delete;
    PrePlanGroupNamesStandIn& operator=(const PrePlanGroupNamesStandIn&) = delete;

private:
    std::function<QStringList()> m_saved;
};
