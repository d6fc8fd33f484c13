#pragma once
// The names of the commands in the LAN link's log lines, by command type id.

#include <QString>

// The name of the command type id, or "未知命令代号<id>" for an id the table
// does not name (the group markers -1 and -2 among them).
QString lanCommandName(int id);
