// The operator's way to a network video source with the program's start-up
// wiring, over the recording runtime: the library's add action lists the
// sources in the dialog; Ok with a chosen row adds an item through the add
// command whose source text names that source and its address, held open;
// Ok with a typed address adds one of that address; Cancel, and Ok with
// nothing chosen, add nothing.
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "dialogs/skelnarodlg.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/ndimediaitem.h"
#include "netvideo/recordingruntime.h"
#include "panels/medialib/medialibadd.h"
#include "tests/ui/guitestkit.h"
#include "floorregistrations.h"

#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

SkelnaroDlg* runningPage(VFrameDialog* frame)
{
    return frame ? frame->findChild<SkelnaroDlg*>() : nullptr;
}

QList<VMediaItemBase*> ndiItems()
{
    QList<VMediaItemBase*> found;
    VMediaManager::instance()->getMediaItemsByType(0x800000, found);
    return found;
}

}  // namespace

TEST(NdiAddPath, TheLibraryAddsTheChosenOrTypedSourceThroughTheAddCommand)
{
    netvideo::RecordingRuntime runtime;
    netvideo::ScopedRuntime scoped(runtime);
    runtime.setSources({{"STUDIO (Screen)", "10.0.0.5:5960"}, {"HALL-PC (Stage, left)", "10.0.0.9:5961"}});
    // As at the program's start: commands run on this (main) thread and every layer's hooks are filled.
    InvokerHelper::instance()->enable();
    installLinkedFloors();
    VMediaManager* media = VMediaManager::instance();
    media->createDefaultGroups();
    VMediaGroup* group = media->getMediaGroup(1);
    ASSERT_NE(group, nullptr);
    QWidget parent;
    parent.resize(800, 600);
    parent.show();

    struct Case
    {
        const char* what;
        std::function<void(SkelnaroDlg*)> choose;
        int button;
        bool added;
        QString path, name;
    } cases[] = {
        {"a chosen row",
         [](SkelnaroDlg* page) {
             page->table()->selectRow(1);
             page->nameEdit()->setText("Stage left");
         },
         VFrameDialog::Ok, true, "NDI:HALL-PC (Stage, left),10.0.0.9:5961", "Stage left"},
        {"a typed address", [](SkelnaroDlg* page) { page->addressEdit()->setText("192.168.1.20:5960"); },
         VFrameDialog::Ok, true, "NDI:192.168.1.20:5960,192.168.1.20:5960", "NDI网络屏幕"},
        {"nothing chosen", [](SkelnaroDlg*) {}, VFrameDialog::Ok, false, {}, {}},
        {"Cancel", [](SkelnaroDlg* page) { page->table()->selectRow(0); }, VFrameDialog::Cancel, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<VMediaItemBase*> before = ndiItems();
        bool shown = false;
        UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
            SkelnaroDlg* page = runningPage(frame);
            ASSERT_NE(page, nullptr);
            shown = QTest::qWaitFor([&] { return page->table()->rowCount() == 2 && page->table()->item(1, 1); },
                                    30000);
            c.choose(page);
            QTest::mouseClick(UiTest::buttonWithCode(frame, c.button), Qt::LeftButton);
        });
        const bool added = MediaAdd::addNdiSource(VMediaAddTarget{&parent, group, group});
        ASSERT_TRUE(shown) << "the sources never showed";
        EXPECT_EQ(added, c.added);
        QList<VMediaItemBase*> made = ndiItems();
        for (VMediaItemBase* old : before)
            made.removeOne(old);
        ASSERT_EQ(made.size(), c.added ? 1 : 0);
        if (!c.added)
            continue;
        auto* item = dynamic_cast<VNdiMediaItem*>(made.first());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->path(), c.path);
        EXPECT_EQ(item->name(), c.name);
        EXPECT_EQ(item->group(), group);
        EXPECT_TRUE(item->isAlwaysOpen());
    }
    EXPECT_EQ(runtime.liveFinders(), 0) << "discovery ends with the dialog";

    media->initPool()->waitForDone();
    media->clear();
}
