#pragma once
// What the media library's widgets ask of the preplan group list, which is
// built after them. Until the list connects itself, each question is answered
// with the neutral value and logged.

#include <QString>
#include <functional>

struct VMediaLibServices
{
    // The list currently shows its "主KV" (main key visual) group.
    std::function<bool()> isMainKvGroupCurrent;
    // The name of the list's current group.
    std::function<QString()> currentPrePlanGroupName;
    // Stores the "save the main key visual as a picture" choice.
    std::function<void(bool on)> setPictureMainKv;
};

VMediaLibServices& mediaLibServices();

namespace MediaLib {
bool isMainKvGroupCurrent();
QString currentPrePlanGroupName();
void setPictureMainKv(bool on);
} // namespace MediaLib
