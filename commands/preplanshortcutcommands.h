#pragma once
// A preplan's keys as commands: its own keyboard shortcut, which recalls it,
// and for a main key visual one of the key-visual shortcuts Alt+1, Alt+2 and
// Alt+3 (numbered 0 to 2; the media manager keeps which preplan holds which).

#include "commands/commandpattern.h"

#include <QString>

class VPrePlanMediaItem;

namespace CmdImpl::Preplan {

// Binds the preplan's own keyboard shortcut; an empty key clears it. A key
// another preplan holds is refused, with a message only on the host that
// issued the command (a peer replaying it refuses silently).
class BindMainKV : public VCommand
{
public:
    enum { Type = 303 };
    BindMainKV(VPrePlanMediaItem* preplan, const QString& keyText);
    explicit BindMainKV(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VPrePlanMediaItem* m_prePlan = nullptr;
    QString m_keyText;
};

// Toggles the preplan's key-visual shortcut through its tile in the
// preplan-group list: the number it holds already is released, another one
// taken. Nothing changes for a preplan whose tile the list does not show.
class KVShortCutBind : public VCommand
{
public:
    enum { Type = 316 };
    KVShortCutBind(VPrePlanMediaItem* preplan, int shortcutIndex);
    explicit KVShortCutBind(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int, true, 0, 2}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VPrePlanMediaItem* m_prePlan = nullptr;
    int m_shortcutIndex = 0;
};

// Gives the preplan the key-visual shortcut (leaving the one it held), or
// none with -1. It has a type id of its own, so that a peer rebuilds it as
// this class and not as the preplan insert.
class KVShortCutBind2 : public VCommand
{
public:
    enum { Type = 322 };
    KVShortCutBind2(VPrePlanMediaItem* preplan, int shortcutIndex);
    explicit KVShortCutBind2(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int, true, -1, 2}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VPrePlanMediaItem* m_prePlan = nullptr;
    int m_shortcutIndex = -1;
};

}  // namespace CmdImpl::Preplan
