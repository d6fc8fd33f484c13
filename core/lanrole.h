#pragma once
// A machine's LAN role: the values of the setting "OstrevaneDeviceRole", of
// the role announced by a LAN peer and of bus message 2511.

enum E_OstrevaneRole : int { OstrevaneRole_Master = 0, OstrevaneRole_Backup = 1, OstrevaneRole_Slave = 2 };

// Whether a stored or announced number names a role at all.
constexpr bool isOstrevaneRole(int role)
{
    return role == OstrevaneRole_Master || role == OstrevaneRole_Backup || role == OstrevaneRole_Slave;
}

// Master and backup are the hosts: they run the show and hand it on to the slaves.
constexpr bool isHostRole(int role)
{
    return role == OstrevaneRole_Master || role == OstrevaneRole_Backup;
}
