#pragma once
// A cue on a layer's time line: when the program's playback passes its offset
// time, a jump moves the program to a time or a named label (and may resume
// play), a pause pauses it, a stop stops it; a label only marks a time that
// jumps name. Layers list their cues; a label also sits in its program's label list.

#include "core/datapack.h"
#include "core/safeobject.h"

#include <QString>

#include <functional>

class VProgramItem;
class VProgramLayerItem;
class VControlItem;

enum E_ControlType : int { ControlJump = 0, ControlPause = 1, ControlStop = 2, ControlLabel = 3 };

// What a cue's actions run on a program. The command framework installs these
// at start-up so that peers repeat them; unset, the action is logged and left out.
struct VControlActions
{
    std::function<void(VProgramItem* program, qint64 ms)> setPointTime;
    std::function<void(VProgramItem* program, bool play, qint64 engineTime)> playPause;
    std::function<void(VProgramItem* program)> stop;
    // A cue changed here (the change-control command, so peers take the change,
    // and the change is announced).
    std::function<void(VControlItem* item)> changed;
};
void setControlActions(VControlActions actions);
// Changes some entries, as each part fills its own.
void updateControlActions(const std::function<void(VControlActions&)>& change);

class VControlItem : public VSafeObject
{
public:
    VControlItem(int type, int offsetTime, const QString& name);
    // A cue read from its "ctrl" node, registered under the node's guid.
    static VControlItem* fromPackage(const VDataPack& node);
    ~VControlItem() override;

    // Reads every attribute but "layerIndex"; returns the node's guid (the cue's own stays).
    QString readPackage(const VDataPack& node);
    VDataPack toPackage() const;

    // Attaches the cue to the layer (called once, right after construction).
    void setLayer(VProgramLayerItem* layer);
    // Nothing for its own layer; otherwise joins the new layer (a label also
    // its program's label list) and reports the change.
    void moveToLayer(VProgramLayerItem* layer);
    VProgramLayerItem* layer() const { return m_layer; }

    // Runs the cue's action on the program (the layer calls it when playback passes the cue).
    void execute(VProgramItem* program);

    int type() const { return m_type; }
    int offsetTime() const { return m_offsetTime; }
    QString name() const { return m_name; }
    bool play() const { return m_play; }
    bool isSeekTime() const { return m_isSeekTime; }
    int seekTime() const { return m_seekTime; }
    QString seekLabel() const { return m_seekLabel; }
    // Each changes the cue and reports the change; nothing for the same value.
    void rename(const QString& name);
    void setOffsetTime(int ms);
    void setType(int type);
    void setJumpTime(int ms);
    void setJumpLabel(const QString& label);
    // Reports a change made to the cue (the change-control command).
    void notifyChanged();
    // A label joins its program's label list, any other cue leaves it.
    void syncLabelList();

    void setPlay(bool on) { m_play = on; }
    void setSeekTime(int ms) { m_isSeekTime = true; m_seekTime = ms; }
    void setSeekLabel(const QString& label) { m_isSeekTime = false; m_seekLabel = label; }

private:
    int m_type = ControlJump;
    int m_offsetTime = 0;
    QString m_name;
    bool m_play = true;
    bool m_isSeekTime = true;
    int m_seekTime = 0;
    QString m_seekLabel;
    VProgramLayerItem* m_layer = nullptr;
};
