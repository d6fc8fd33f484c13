/*
 * Maps the update kind to the title and text of a yes/no question and, once it is confirmed, hands
 * the preplan to the update command.
 */
#include "panels/updatepreplanwidget.h"

#include "commands/preplanlibrarycommands.h"
#include "core/commandmanager.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <memory>

VUpdatePrePlanWidget::VUpdatePrePlanWidget(QWidget* parent) : QWidget(parent) {}

VUpdatePrePlanWidget::~VUpdatePrePlanWidget() = default;

void VUpdatePrePlanWidget::confirmPrePlanUpdate(VPrePlanMediaItem* preplan, int kind, VProgramItem* program)
{
    if (!preplan)
        return;
    QString title;
    QString question;
    switch (kind) {
    case 0:
        title = tr("更新预案");
        question = tr("使用当前配置覆盖原预案?");
        break;
    case 1:
        title = tr("更新主KV");
        question = tr("使用当前配置覆盖原配置?");
        break;
    case 2:
        title = tr("更新图片式KV");
        question = tr("使用当前配置覆盖原配置?");
        break;
    // An unknown kind leaves before the dialog, so the command receives only 0, 1 or 2.
    default:
        return;
    }
    // Any answer but Yes leaves the stored preplan as it is.
    if (VTipDlg::question(this, title, question, VFrameDialog::Yes | VFrameDialog::No, VFrameDialog::Yes) !=
        VFrameDialog::Yes)
        return;
    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::UpdatePrePlan>(preplan, kind, true, program));
}
