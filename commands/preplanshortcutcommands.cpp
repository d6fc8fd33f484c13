/*
 * Carries out shortcut changes on a preplan as commands, on the issuing host and on LAN peers. The
 * constructors tie the preplan to argument 0 as a required target and keep the key text or number
 * as argument 1. redo then hands both to the preplan, to the tile hook of the preplan-group list
 * or to the media manager.
 */
#include "commands/preplanshortcutcommands.h"

#include "commands/operationnotes.h"
#include "commands/preplangroupcommands.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"

namespace CmdImpl::Preplan {

// ---- BindMainKV ------------------------------------------------------------------------------

BindMainKV::BindMainKV(VPrePlanMediaItem* preplan, const QString& keyText) : m_prePlan(preplan), m_keyText(keyText)
{
    VDataPack::packArgs(m_arguments, preplan, m_keyText);
    addRequiredTarget(m_prePlan, 0);
}

BindMainKV::BindMainKV(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    VDataPack::unpackArgs(m_arguments, guid, m_keyText);
    addRequiredTarget(m_prePlan, 0);
}

void BindMainKV::redo()
{
    m_prePlan->setShortcut(m_keyText, isLocal());
}

// ---- KVShortCutBind --------------------------------------------------------------------------

KVShortCutBind::KVShortCutBind(VPrePlanMediaItem* preplan, int shortcutIndex)
    : m_prePlan(preplan), m_shortcutIndex(shortcutIndex)
{
    VDataPack::packArgs(m_arguments, preplan, m_shortcutIndex);
    addRequiredTarget(m_prePlan, 0);
    // The lambda reads the member when the check runs, not now, and captures this, so it must not
    // outlive the command. For a received pack the range 0 to 2 is declared in layout().
    addCheck([this] { return m_shortcutIndex >= 0 && m_shortcutIndex <= 2; },
             QStringLiteral("key-visual shortcut %1 is not one of 0, 1 and 2").arg(m_shortcutIndex));
}

KVShortCutBind::KVShortCutBind(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    VDataPack::unpackArgs(m_arguments, guid, m_shortcutIndex);
    addRequiredTarget(m_prePlan, 0);
}

void KVShortCutBind::redo()
{
    // The tile decides between taking and releasing, so the result depends on the state before:
    // running the same command twice takes the number and gives it up again.
    const VPrePlanGroupListHooks& hooks = prePlanGroupListHooks();
    if (hooks.updatePrePlanTile)
        hooks.updatePrePlanTile(m_prePlan, m_shortcutIndex);
    else
        qCWarning(lcCmdImpl) << "key-visual shortcut of" << m_prePlan->name()
                             << "not toggled: no preplan-group list shows its tile";
}

// ---- KVShortCutBind2 -------------------------------------------------------------------------

KVShortCutBind2::KVShortCutBind2(VPrePlanMediaItem* preplan, int shortcutIndex)
    : m_prePlan(preplan), m_shortcutIndex(shortcutIndex)
{
    VDataPack::packArgs(m_arguments, preplan, m_shortcutIndex);
    addRequiredTarget(m_prePlan, 0);
    // -1 is allowed here, unlike in KVShortCutBind, because it stands for no shortcut.
    addCheck([this] { return m_shortcutIndex >= -1 && m_shortcutIndex <= 2; },
             QStringLiteral("key-visual shortcut %1 is not one of -1, 0, 1 and 2").arg(m_shortcutIndex));
}

KVShortCutBind2::KVShortCutBind2(VDataPack pack) : VCommand(std::move(pack))
{
    QString guid;
    VDataPack::unpackArgs(m_arguments, guid, m_shortcutIndex);
    addRequiredTarget(m_prePlan, 0);
}

void KVShortCutBind2::redo()
{
    // Goes straight to the media manager, so it needs no visible tile, and it sets the number
    // instead of toggling it.
    VMediaManager::instance()->bindMainKvShortcut(m_shortcutIndex, m_prePlan);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote BindMainKV::operationNote() const
{
    // An empty key is logged as a removal, matching what redo does with it.
    return note(NotePreplan, m_keyText.isEmpty() ? noteText("取消主KV快捷键：%1").arg(m_prePlan->name())
                                                 : noteText("主KV快捷键：%1 → %2").arg(m_prePlan->name(), m_keyText));
}

VCMD::VOperationNote KVShortCutBind2::operationNote() const
{
    // The log counts from 1: index 0 is written as button 1, the one for Alt+1. The number is
    // filled in before the name, so a "%" sequence in the name is not replaced.
    return note(NotePreplan, m_shortcutIndex < 0 ? noteText("取消主KV按钮：%1").arg(m_prePlan->name())
                                                 : noteText("主KV按钮%1：%2").arg(m_shortcutIndex + 1).arg(m_prePlan->name()));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerPreplanShortcutCommands()
{
    registerCommand<BindMainKV>();
    registerCommand<KVShortCutBind>();
    registerCommand<KVShortCutBind2>();
}

}  // namespace CmdImpl::Preplan
