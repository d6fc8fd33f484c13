#pragma once
// What the file item commands need from parts outside the program model: the
// tablet server that hears of moved items and the entry switch of an engine
// play list. Whoever provides them installs them; an unset one is logged once
// when first needed.

#include <QObject>

#include <functional>

class VEngineObject;
class VProgramFileItemBase;

struct VProgramFileCommandServices
{
    // The tablet server object (2605 goes straight to it), or null.
    std::function<QObject*()> tabletServer;
    // Makes the entry current on the engine play list; false when the object is no play list.
    std::function<bool(VEngineObject* playList, int entry)> switchPlayListEntry;
};
void updateProgramFileCommandServices(const std::function<void(VProgramFileCommandServices&)>& change);
VProgramFileCommandServices programFileCommandServices();
// Logs, once per name, that a service was needed but not installed.
void logMissingProgramFileService(const char* name);
