// The tablet's preplan requests on a real project: a preplan recalled by id
// reaches the output canvas through the preplan invoker, an overwrite stores
// what the working canvas shows, a new preplan is saved into the current
// preplan group under the name asked for (or the first free default), and
// the using marks name the preplans on output and in the editor.
#include "tests/tablet/tabletrequestfixture.h"

#include "commands/preplangroupcommands.h"
#include "ui/uilib/orderlist.h"
#include "model/fileswitchdetector.h"

namespace {

using namespace tablettest;

class PrePlanRequests : public TabletRequestTest
{
protected:
    // Compares ids, not contents. A missing current program counts as "not shown" and is not
    // dereferenced, so this can be polled at any moment of a switch.
    bool outputShows(VPrePlanMediaItem* preplan) const
    {
        VProgramItem* program = output->currentProgram();
        return program && program->prePlanId() == preplan->guid();
    }

    // The list holds the resource ids of the stored media, in stored order. The cases compare it
    // with the guid() of the clip or picture.
    static QStringList storedNames(VPrePlanMediaItem* preplan)
    {
        QStringList names;
        for (const auto& record : preplan->mediaFiles())
            names << record->resourceid;
        return names;
    }

    // Checks the envelope at every call, also when it is polled inside a waitFor().
    QJsonObject usingMarks()
    {
        const QJsonObject reply = ask(&VWebSocketResponeHandler::onGetPrePlanUsingMark, request("GetPrePlanUsingMark"));
        EXPECT_EQ(reply.value("OstrevaneMsg").toString(), "OstrevaneMsg_UpdatePrePlanUsingMark");
        EXPECT_EQ(reply.value("code").toInt(), 1);
        return reply.value("data").toObject();
    }
};

TEST_F(PrePlanRequests, PlayPrePlanRecallsThePreplanOnTheOutput)
{
    VPrePlanMediaItem* first = savePrePlan(QStringLiteral("first"), {clip});
    VPrePlanMediaItem* second = savePrePlan(QStringLiteral("second"), {picture});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    VConfiger::instance()->setValue("RealMode", true);
    // Before any recall both marks are present as empty strings; a missing key would fail the
    // comparison.
    EXPECT_EQ(usingMarks(), (QJsonObject{{"outPutingPrePlanId", ""}, {"editingPrePlanId", ""}}));

    // The requests that change nothing stand between the two recalls, so they must leave the first
    // preplan on the output. The last row then shows that a recall still works after them.
    const struct
    {
        const char* name;
        QJsonValue params;
        VPrePlanMediaItem* shown;  // what the output shows afterwards
    } steps[] = {
        {"the first preplan", QJsonObject{{"id", first->guid()}}, first},
        {"the id of a picture changes nothing", QJsonObject{{"id", picture->guid()}}, first},
        {"an unknown id changes nothing", QJsonObject{{"id", "{no-such-item}"}}, first},
        {"an id that is no text changes nothing", QJsonObject{{"id", 7}}, first},
        {"no params change nothing", QJsonValue(QJsonValue::Undefined), first},
        {"the second preplan", QJsonObject{{"id", second->guid()}}, second},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A recall can leave the output in the middle of a switch. Waiting until another one is
        // allowed means that a step which changes nothing does so because of its id, not because
        // the output was busy.
        ASSERT_TRUE(waitFor([] { return VFileSwitchDetector::instance()->canSwitch(); }, kWaitMs));
        const QJsonObject reply = ask(&VWebSocketResponeHandler::onPlayPrePlan, request("PlayPrePlan", step.params));
        EXPECT_EQ(reply.value("code").toInt(), 1);
        // Needed besides the emptiness check: toObject() on a missing "data" also gives an empty
        // object.
        EXPECT_TRUE(reply.value("data").isObject());
        EXPECT_TRUE(reply.value("data").toObject().isEmpty());
        EXPECT_TRUE(waitFor([&] { return outputShows(step.shown); }, kWaitMs)) << step.shown->name().toStdString();
        // The code is 1 even for an unknown id, so the reply does not tell whether a preplan was
        // found. The output and the mark do, and both may follow after the reply.
        EXPECT_TRUE(waitFor([&] { return usingMarks().value("outPutingPrePlanId") == step.shown->guid(); }, kWaitMs));
    }
}

TEST_F(PrePlanRequests, UpdatePreplanStoresTheWorkingCanvasAndKeepsItsKind)
{
    VPrePlanMediaItem* preplan = savePrePlan(QStringLiteral("show"), {clip});
    ASSERT_NE(preplan, nullptr);
    ASSERT_EQ(storedNames(preplan), QStringList{clip->guid()});
    const int kind = preplan->kvType();
    VConfiger::instance()->setValue("RealMode", true);
    // The preplan holds the clip and the output now shows the picture, so an overwrite is visible
    // in the stored ids.
    ASSERT_NE(placeOn(output->currentProgram(), picture), nullptr);
    drain();
    newCommands();

    // Requests that name no preplan leave it as it is.
    for (const QJsonValue& params : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonObject{{"id", clip->guid()}}),
                                     QJsonValue(QJsonObject{{"id", "{gone}"}})}) {
        // The three requests carry no params, the id of a clip, which exists but is no preplan,
        // and an id that does not exist. All are answered with code 1 and no data.
        const QJsonObject reply = ask(&VWebSocketResponeHandler::onUpdatePreplan, request("UpdatePreplan", params));
        EXPECT_EQ(reply.value("code").toInt(), 1);
        EXPECT_FALSE(reply.contains("data"));
    }
    drain();
    // Read before the valid request, so that the 307 below can belong to that request alone.
    EXPECT_EQ(newCommands(), QList<int>());
    EXPECT_EQ(storedNames(preplan), QStringList{clip->guid()});

    const QJsonObject reply =
        ask(&VWebSocketResponeHandler::onUpdatePreplan, request("UpdatePreplan", QJsonObject{{"id", preplan->guid()}}));
    EXPECT_EQ(reply.value("code").toInt(), 1);
    drain();
    EXPECT_EQ(newCommands(), QList<int>{307});
    // The contents are replaced, not added to: the list goes from the clip to the picture.
    EXPECT_EQ(storedNames(preplan), QStringList{picture->guid()});
    EXPECT_EQ(preplan->kvType(), kind);
}

TEST_F(PrePlanRequests, AddPreplanSavesUnderTheNameOrTheFirstFreeDefault)
{
    // Takes the first default name, so the first unnamed preplan below has to be 预案2.
    ASSERT_NE(savePrePlan(QStringLiteral("预案1"), {clip}), nullptr);
    ASSERT_NE(placeOn(output->currentProgram(), picture), nullptr);
    VConfiger::instance()->setValue("RealMode", true);
    drain();
    newCommands();
    // The name of the current preplan group, which each created preplan must report as its own.
    const QString row = groups->currentGroupName();

    // Created preplans stay, so the defaults count up through the rows: the empty name gives 预案2,
    // the number 12 gives 预案3, blanks give 预案4 and direction characters alone give 预案5. Blanks
    // around a name are ignored when it is compared with taken ones but kept when it is stored: "
    // 预案1  " is refused, "  Finale " is saved as sent.
    const struct
    {
        const char* name;
        QJsonObject params;
        int code;
        QString replyName;   // the created preplan's (and the reply's) name
        QJsonObject error;   // for code 0
        QList<int> commands;
    } steps[] = {
        {"a name", {{"name", "Opening"}}, 1, "Opening", {}, {301}},
        {"a name with blanks around is kept as sent", {{"name", "  Finale "}}, 1, "  Finale ", {}, {301}},
        {"a taken name with blanks around is refused", {{"name", " 预案1  "}}, 0, {},
         {{"error", 1}, {"msg", "与其他预案重名"}}, {}},
        {"a name taken exactly is refused", {{"name", "Opening"}}, 0, {}, {{"error", 1}, {"msg", "与其他预案重名"}}, {}},
        {"no name takes the first free default", {{"name", ""}}, 1, "预案2", {}, {301}},
        {"a name that is no text counts as none", {{"name", 12}}, 1, "预案3", {}, {301}},
        {"blanks only count as none", {{"name", "   "}}, 1, "预案4", {}, {301}},
        {"a long name is cut to 128 characters", {{"name", QString(5000, QLatin1Char('n'))}}, 1,
         QString(128, QLatin1Char('n')), {}, {301}},
        {"direction and control characters are taken out before the cut",
         {{"name", QString(128, QChar(0x202E)) + QStringLiteral("Encore") + QChar(0x200F) + QChar(0x07)}}, 1,
         QStringLiteral("Encore"), {}, {301}},
        {"a name of direction characters only counts as none", {{"name", QString(128, QChar(0x202E))}}, 1, "预案5",
         {}, {301}},
    };
    // The "Encore" row fixes the order of cleaning and cutting. It sends 128 direction characters
    // before the word: cutting to 128 first would drop "Encore" and leave nothing usable, while
    // cleaning first leaves just the word.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const QJsonObject reply = ask(&VWebSocketResponeHandler::onAddPreplan, request("AddPreplan", step.params));
        EXPECT_EQ(reply.value("OstrevaneMsg").toString(), "OstrevaneMsg_AddPreplan");
        EXPECT_EQ(reply.value("identificationID").toString(), kRequestId);
        // A refusal is code 0, so a missing code must read as something else, here -1.
        EXPECT_EQ(reply.value("code").toInt(-1), step.code);
        const QJsonObject data = reply.value("data").toObject();
        drain();
        EXPECT_EQ(newCommands(), step.commands);
        // A refused request has created nothing, so the checks on the new preplan are skipped.
        if (step.code == 0) {
            EXPECT_EQ(data, step.error);
            continue;
        }
        EXPECT_EQ(data.value("type").toInt(), 0x20000);
        EXPECT_EQ(data.value("name").toString(), step.replyName);
        // The id from the reply must lead to a real preplan: an unknown id and an item of another
        // class both end as null here.
        auto* created = qobject_cast<VPrePlanMediaItem*>(VMediaManager::instance()->getMediaItem(data.value("id").toString()));
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->name(), step.replyName);
        EXPECT_EQ(created->planGroup(), row);
        EXPECT_EQ(created->kvType(), 0);
        EXPECT_EQ(storedNames(created), QStringList{picture->guid()});
    }
}

TEST_F(PrePlanRequests, AddPreplanInTheMainKeyVisualGroupSavesAMainKeyVisual)
{
    VMediaGroup* preplans = VMediaManager::instance()->getMediaGroup(8);
    ASSERT_NE(preplans, nullptr);
    // The group is added only when the project lacks it, so its name does not appear twice. The
    // drain() comes before the row is looked up in the list.
    if (!groups->groupNames().contains(VPrePlanGroupWidget::mainKvGroupName())) {
        VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPrePlanGroup>(
            VSafeObjectRegistry::createGuid(), VPrePlanGroupWidget::mainKvGroupName(), preplans, true));
        drain();
    }
    // The position in groupNames() is used as the list row. A name not found would give -1 and
    // select nothing, which the assertion below catches.
    groups->listWidget()->setCurrentRow(groups->groupNames().indexOf(VPrePlanGroupWidget::mainKvGroupName()));
    drain();
    ASSERT_TRUE(groups->isMainKvGroupCurrent());
    ASSERT_NE(placeOn(output->currentProgram(), clip), nullptr);
    VConfiger::instance()->setValue("RealMode", true);
    drain();
    newCommands();

    for (const bool pictureStyle : {false, true}) {
        SCOPED_TRACE(pictureStyle ? "picture style" : "plain");
        // The style is a flag on the group widget and not part of the request, so it must be set
        // before asking.
        groups->pictureMainKv = pictureStyle;
        const QJsonObject reply = ask(&VWebSocketResponeHandler::onAddPreplan, request("AddPreplan", QJsonObject{{"name", ""}}));
        EXPECT_EQ(reply.value("code").toInt(), 1);
        const QString name = reply.value("data").toObject().value("name").toString();
        // The second preplan is created while 主KV1 exists and is expected as 主KV2. The kind is
        // checked separately: 1 for plain, 2 for picture style.
        EXPECT_EQ(name, pictureStyle ? "主KV2" : "主KV1");
        auto* created = qobject_cast<VPrePlanMediaItem*>(
            VMediaManager::instance()->getMediaItem(reply.value("data").toObject().value("id").toString()));
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->kvType(), pictureStyle ? 2 : 1);
        drain();
        // Saving into this group runs command 302, where an ordinary group runs 301.
        EXPECT_EQ(newCommands(), QList<int>{302});
    }
    groups->pictureMainKv = false;
}

TEST_F(PrePlanRequests, AddPreplanWithoutAPreplanGroupAnswersTheUnknownError)
{
    // With a clip on the canvas there is something to save, so the refusal comes from the missing
    // group.
    ASSERT_NE(placeOn(output->currentProgram(), clip), nullptr);
    // Row -1 clears the list's current row, which leaves no group to save into.
    groups->listWidget()->setCurrentRow(-1);
    drain();
    ASSERT_LT(groups->currentRow(), 0);
    QList<VMediaItemBase*> before;
    VMediaManager::instance()->getMediaItemsByType(0x20000, before);

    const QJsonObject reply = ask(&VWebSocketResponeHandler::onAddPreplan, request("AddPreplan", QJsonObject{{"name", "x"}}));
    EXPECT_EQ(reply.value("code").toInt(-1), 0);
    // Error 0 marks the unknown error, as against 1 for a name already taken.
    EXPECT_EQ(reply.value("data").toObject(), (QJsonObject{{"error", 0}, {"msg", "未知错误"}}));
    QList<VMediaItemBase*> after;
    VMediaManager::instance()->getMediaItemsByType(0x20000, after);
    // The count shows that the refused request left no half-made preplan behind.
    EXPECT_EQ(after.size(), before.size());
}

}  // namespace
