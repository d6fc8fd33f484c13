// Preplans: recall, overwrite, save as new, and which are on output and in
// the editor. They act through the preplan invoker and the preplan commands,
// as the media library's preplan panel does.
#include "tablet/websocketresponehandler.h"

#include "commands/preplaninvoker.h"
#include "commands/preplanlibrarycommands.h"
#include "core/commandmanager.h"
#include "core/outsidetext.h"
#include "core/safeobject.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/preplangroupwidget.h"
#include "tablet/tabletwire.h"

#include <memory>

namespace {

constexpr int kPrePlanType = 0x20000;
constexpr int kDuplicateName = 1;
constexpr int kMaxNameChars = 128;

// The preplan a request names by resource id, or null.
VPrePlanMediaItem* prePlanById(const QJsonObject& params)
{
    const QString id = TabletWire::paramString(params, QStringLiteral("id"));
    return qobject_cast<VPrePlanMediaItem*>(VMediaManager::instance()->getMediaItem(id));
}

bool prePlanNameTaken(const QString& name)
{
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(kPrePlanType, preplans);
    for (VMediaItemBase* item : preplans)
        if (item && item->name() == name)
            return true;
    return false;
}

QString guidOf(const VPrePlanMediaItem* preplan)
{
    return preplan ? preplan->guid() : QString();
}

}  // namespace

QString VWebSocketResponeHandler::onPlayPrePlan(const QJsonObject& request)
{
    const QJsonObject p = TabletWire::params(request);
    if (!p.isEmpty()) {
        if (VPrePlanMediaItem* preplan = prePlanById(p))
            VPreplanInvoker::switchPrePlan(preplan, false, false);
    }
    return reply(TabletWire::name("PlayPrePlan"), 1, QJsonObject());
}

QString VWebSocketResponeHandler::onUpdatePreplan(const QJsonObject& request)
{
    const QJsonObject p = TabletWire::params(request);
    if (!p.isEmpty()) {
        if (VPrePlanMediaItem* preplan = prePlanById(p))
            VCMD::runCommand(
                std::make_shared<CmdImpl::Preplan::UpdatePrePlan>(preplan, preplan->kvType(), true, nullptr));
    }
    return reply(TabletWire::name("UpdatePreplan"), 1);
}

QString VWebSocketResponeHandler::onAddPreplan(const QJsonObject& request)
{
    using namespace TabletWire;
    const QString replyName = name("AddPreplan");
    const QJsonObject p = params(request);
    if (p.isEmpty()) {
        // The bare envelope: name and identificationID only.
        return text(QJsonObject{{QStringLiteral("OstrevaneMsg"), replyName},
                                {QStringLiteral("identificationID"), identificationId()}});
    }
    VPrePlanGroupWidget* groups = VPrePlanGroupWidget::instance();
    const bool mainKv = groups && groups->isMainKvGroupCurrent();
    // A name from the tablet loses what is not text (control and direction
    // characters); a media name holds at most kMaxNameChars characters, a longer one is cut.
    QString prePlanName = plainOutsideName(paramString(p, QStringLiteral("name"))).left(kMaxNameChars);
    // A name of blanks only counts as none, as in the save-as-preplan dialog.
    if (prePlanName.trimmed().isEmpty())
        prePlanName = VPrePlanMediaItem::uniquePrePlanName(mainKv);
    else if (prePlanNameTaken(prePlanName.trimmed()))
        return reply(replyName, 0, errorData(kDuplicateName, QStringLiteral("与其他预案重名")));

    const QString guid = VSafeObjectRegistry::createGuid();
    const int row = groups ? groups->currentRow() : -1;
    VCMD::CommandPtr command;
    if (mainKv)
        command = std::make_shared<CmdImpl::Preplan::AddMainKV>(prePlanName, guid, row, groups->pictureMainKv, true,
                                                                nullptr);
    else
        command = std::make_shared<CmdImpl::Preplan::AddPreplan>(prePlanName, guid, row, true, nullptr);
    const Any result = VCMD::runCommand(command);
    VMediaItemBase* created = result.type() == typeid(VMediaItemBase*) ? result.cast<VMediaItemBase*>() : nullptr;
    if (!created)
        return reply(replyName, 0, unknownErrorData());
    return reply(replyName, 1,
                 QJsonObject{{QStringLiteral("type"), created->type()},
                             {QStringLiteral("name"), prePlanName},
                             {QStringLiteral("id"), created->guid()}});
}

QString VWebSocketResponeHandler::onGetPrePlanUsingMark(const QJsonObject&)
{
    VMediaManager* library = VMediaManager::instance();
    // Answered under the name of the push that carries the same two keys.
    return reply(TabletWire::name("UpdatePrePlanUsingMark"), 1,
                 QJsonObject{{QStringLiteral("outPutingPrePlanId"), guidOf(library->currentPrePlan())},
                             {QStringLiteral("editingPrePlanId"), guidOf(library->pendingPrePlan())}});
}
