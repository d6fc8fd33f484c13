#pragma once
// Commands on the catalogue effects applied to a file item's first render
// rect: add, remove, change parameters, switch on or off, line-edit flag. They
// apply the same way on the issuing host and on a peer that replays them.

#include "commands/commandpattern.h"
#include "effects/effectcatalogue.h"

#include <QVariant>

namespace CmdImpl::ProgramFile {

// Adds the effect (the cover effect from the item's own cover settings);
// an effect the rect already has keeps its parameters. Marks it enabled and
// announces 1291 synchronously.
class AddEffect : public VCommand
{
public:
    enum { Type = 516 };
    AddEffect(const QString& fileItemGuid, int effectId, const EffectParams& params);
    explicit AddEffect(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}, {ArgKind::Child, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    int m_id = 0;
    EffectParams m_params;
};

class RemoveEffect : public VCommand
{
public:
    enum { Type = 517 };
    RemoveEffect(const QString& fileItemGuid, int effectId);
    explicit RemoveEffect(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    int m_id = 0;
};

// New parameters; for the cover effect the parameters are built from the cover
// description (argument 3; empty: the one the item keeps).
class ModifyEffect : public VCommand
{
public:
    enum { Type = 518 };
    ModifyEffect(const QString& fileItemGuid, int effectId, const EffectParams& params, const QVariant& cover);
    explicit ModifyEffect(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}, {ArgKind::Child, false}, {ArgKind::Text, false}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    int m_id = 0;
    EffectParams m_params;
    QVariant m_cover;
};

// Switches the effect's engine instance on or off.
class EnableEffect : public VCommand
{
public:
    enum { Type = 519 };
    EnableEffect(const QString& fileItemGuid, int effectId, int on);
    explicit EnableEffect(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    int m_id = 0;
    bool m_on = false;
};

class LineEditEffect : public VCommand
{
public:
    enum { Type = 520 };
    LineEditEffect(const QString& fileItemGuid, int effectId, int on);
    explicit LineEditEffect(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}, {ArgKind::Bool}}; }
    void redo() override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    QString m_guid;
    int m_id = 0;
    bool m_on = false;
};

// The parameter list as a child node of a pack: one node per parameter, each
// with 0 at position 0 and a child holding kind, value and name.
void writeEffectParams(VDataPack& pack, int index, const EffectParams& params);
void readEffectParams(const VDataPack& pack, int index, EffectParams& params);

// Makes the effect operations of file items run as these commands (done at
// start-up by the global initialiser).
void installEffectCommands();

}  // namespace CmdImpl::ProgramFile
