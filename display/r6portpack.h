#pragma once
// The pack form of a processor card's port record (input or output), as the
// port change command carries it to the LAN peers: the record's fields as
// attributes of one node, each under its field name.

#include "core/datapack.h"
#include "display/monitorinfo.h"

#include <memory>

// Writes the common port fields and those of the record's kind.
void saveR6Port(const st_R6Port& port, VDataPack node);
// Reads the fields back into port (those of its kind); a missing or unreadable
// field leaves its value as it was.
void loadR6Port(st_R6Port& port, const VDataPack& node);
// A new record of the kind (0 input, any other value output).
std::shared_ptr<st_R6Port> makeR6Port(int kind);
