#pragma once
// One machine of the installation as its self-information announces it (the
// record of the UDP device table and of the chosen-device list).

#include <QString>
#include <QtGlobal>

struct st_LanDeviceStru
{
    QString mac;
    QString ip;       // IPv4 address text; two records with equal texts are one machine
    QString name;     // the machine's "OstrevaneName"
    QString version;  // the program version it announced
    quint32 lastTick = 0;  // this machine's millisecond tick when stored; 0 when not announced
    qint32 role = 0;       // LAN role: 0 master, 1 backup, 2 slave
};
