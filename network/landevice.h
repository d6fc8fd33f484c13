#pragma once
// The LAN roles of a machine and one machine of the installation as its
// self-information announces it (the record of the UDP device table and of
// the chosen-device list).

#include <QString>
#include <QtGlobal>

// The value of the setting "OstrevaneDeviceRole". Master and backup are the
// host roles.
enum E_OstrevaneRole : int
{
    E_RoleMaster = 0,  // "主端"
    E_RoleBackup = 1,  // "备端"
    E_RoleSlave = 2,   // "从端"
};

struct st_LanDeviceStru
{
    QString mac;
    QString ip;       // IPv4 address text; two records with equal texts are one machine
    QString name;     // the machine's "OstrevaneName"
    QString version;  // the program version it announced
    quint32 lastTick = 0;  // this machine's millisecond tick when stored; 0 when not announced
    qint32 role = 0;       // E_OstrevaneRole
};
