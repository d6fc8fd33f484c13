/*
 * Builds the items, groups and widgets that the entry tests work on, and clears them away after
 * each test. Items come from two sources: item() makes them inside the fixture, while
 * libraryItem() goes through the shared media manager, which deletion tests need. entry() and
 * groupRow() bind a widget to an item or a group, and the container's select() makes it part of
 * the selection. Setup creates the default groups before a test asks for one, and teardown removes
 * users before what they point to.
 */
#pragma once
// Entries of the media library without the real list rows and tiles: a small
// container and entry widget over items of any kind, with the library's
// default groups.

#include "core/invoker.h"
#include "core/msgengine.h"
#include "media/corebases.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediacontainerbase.h"
#include "panels/medialib/mediadisplaywidget.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/mediapageservices.h"
#include "tests/keepservices.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// An item of whatever kind the case needs.
class KindItem : public VCoreFileMediaItemBase
{
public:
    using VCoreFileMediaItemBase::VCoreFileMediaItemBase;
    // Opens nothing and returns 0, so the tests set the opening state themselves.
    int openCore(VEngineObject*) override { return 0; }
};

// Used where a test needs the always-open switch, which it reads from this base.
class SingleCoreItem : public VCoreSingleCoreMediaItemBase
{
public:
    using VCoreSingleCoreMediaItemBase::VCoreSingleCoreMediaItemBase;
    int openCore(VEngineObject*) override { return 0; }
};

// The list operations do nothing; the selection is the one part that works.
class TestContainer : public VMediaContainerBase
{
public:
    bool addItem(VMediaItemBase*, bool) override { return false; }
    bool refreshItem(VMediaItemBase*) override { return false; }
    void selectItems(const QList<VMediaItemBase*>&) override {}
    void makeItemCurrent(VMediaItemBase*) override {}
    bool removeItem(VMediaItemBase*) override { return false; }
    bool setGroup(VMediaGroup*, ItemFilter) override { return false; }
    // Replaces the stored selection and marks the new widgets as selected. Widgets from an earlier
    // selection are not unmarked here.
    void select(const QList<VMediaDisplayWidget*>& widgets)
    {
        m_selection = widgets;
        for (VMediaDisplayWidget* w : widgets)
            w->setSelected(true);
    }
};

// Counts the notifications it receives instead of drawing, so a test can tell which kind of change
// arrived and how often.
class TestEntry : public VMediaDisplayWidget
{
public:
    using VMediaDisplayWidget::VMediaDisplayWidget;
    bool setLoadingPlaceholder(void*, const QString&, int) override { return false; }
    void onItemIconChanged() override { ++iconChanges; }
    void onItemSettingsChanged() override { ++settingsChanges; }
    void onItemThumbChanged() override { ++thumbChanges; }
    void onMediaStateChanged() override { ++stateChanges; }
    void onGroupRenamed() override { ++groupRenames; }
    int iconChanges = 0;
    int settingsChanges = 0;
    int thumbChanges = 0;
    int stateChanges = 0;
    int groupRenames = 0;
};

class MediaEntryTest : public ::testing::Test
{
protected:
    // The services a case fills are put back after it.
    KeepServices<VMediaPageServices> keepPage{mediaPageServices()};
    KeepServices<VKindPages> keepKindPages{kindPages()};
    KeepServices<VMediaLibServices> keepLib{mediaLibServices()};

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        manager()->createDefaultGroups();
        container = std::make_unique<TestContainer>();
    }
    void TearDown() override
    {
        // Goes first, while the items and groups its widgets were bound to still exist.
        container.reset();
        keepPage.restore();
        keepKindPages.restore();
        keepLib.restore();
        // The groups hold plain pointers to the items, so they are emptied before the items are
        // destroyed.
        for (auto& g : m_groups)
            g.second->clear();
        m_items.clear();
        m_groups.clear();
        // Lets running pool jobs finish before the manager is cleared; the second wait covers work
        // still in the pool after that.
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        // Delivers leftover events now, so that they do not run in the middle of the next test.
        QCoreApplication::sendPostedEvents();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }

    // An item of the kind in a group of the type (made once per type).
    template <class Item = KindItem>
    Item* item(int kind, int groupType = 1, const QString& name = QStringLiteral("entry"))
    {
        auto owned = std::make_unique<Item>(kind, VSafeObjectRegistry::createGuid(), name);
        // Keeps the plain pointer, because ownership moves into m_items below.
        Item* raw = owned.get();
        // Leaves a group already made for this type in place; the newly built one is then
        // discarded.
        m_groups.try_emplace(groupType, std::make_unique<VMediaGroup>(VSafeObjectRegistry::createGuid(),
                                                                      QStringLiteral("g"), groupType, nullptr));
        m_groups[groupType]->appendMediaItem(raw);
        m_items.push_back(std::move(owned));
        return raw;
    }
    // A library item (from the media manager) in the media group.
    VMediaItemBase* libraryItem(const QString& fileName, VMediaGroup* group = nullptr)
    {
        VMediaItemBase* made = manager()->addFile(VSafeObjectRegistry::createGuid(),
                                                  group ? group : manager()->getMediaGroup(1),
                                                  QStringLiteral("/library/") + fileName, 10, false);
        // The pool job and its posted results must be done before the state is set below, or they
        // could overwrite it.
        manager()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        // The file does not exist; the entry only needs a settled item.
        if (made)
            made->setInitState(InitReady);
        // May be null when the manager refuses the file, so callers check it.
        return made;
    }
    TestEntry* entry(VMediaItemBase* bound)
    {
        auto* w = new TestEntry(container.get());
        w->setMediaItem(bound);
        return w;
    }
    TestEntry* groupRow(VMediaGroup* group)
    {
        auto* w = new TestEntry(container.get());
        w->setGroup(group);
        return w;
    }

    std::unique_ptr<TestContainer> container;

private:
    std::vector<std::unique_ptr<VMediaItemBase>> m_items;
    std::map<int, std::unique_ptr<VMediaGroup>> m_groups;
};
