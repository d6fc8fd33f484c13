#pragma once
// What the container and tile-view tests share: the real media manager with
// its default groups, groups of any type, picture items made from real PNG
// files, preplans in named preplan groups, and a recorder of the library's
// bus messages that also announces new items to a view, as the library panel does.

#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace medialibtest {

// Records the ids of the library messages in arrival order; with a view set,
// every added item is announced to it.
class LibraryBusRecorder : public QObject
{
public:
    explicit LibraryBusRecorder(VMediaContainerBase* view = nullptr) : m_view(view)
    {
        for (int id : {int(MsgId::MediaItemAdded), int(MsgId::MediaBatchAddStarted), int(MsgId::MediaBatchAddFinished),
                       int(MsgId::UiActionTriggered), int(MsgId::LibraryItemChosen), int(MsgId::OpenPreplanOfTile)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~LibraryBusRecorder() override { VMsgEngine::instance()->unsubscribeAll(this); }

    QList<int> ids;
    QList<int> actions;  // payloads of the menu-action message
    QList<void*> openedTiles;

    int count(int id) const { return ids.count(id); }

protected:
    void customEvent(QEvent* event) override
    {
        const int id = int(event->type());
        ids.append(id);
        if (id == MsgId::MediaItemAdded) {
            auto* data = dynamic_cast<VDataEvent*>(event);
            if (m_view && data)
                m_view->addItem(static_cast<VMediaItemBase*>(data->data()), true);
        } else if (id == MsgId::UiActionTriggered) {
            actions.append(VMsgEngine::anyData(MsgId::UiActionTriggered, event));
        } else if (id == MsgId::OpenPreplanOfTile) {
            openedTiles.append(VMsgEngine::dataOf(MsgId::OpenPreplanOfTile, event));
        }
    }

private:
    QPointer<VMediaContainerBase> m_view;
};

// Drops the local files on the view as a file manager does: the entry of the
// drag first (a drop reaches only the widget that accepted it), then the
// drop. Returns whether the entry was accepted.
inline bool dropFiles(QWidget* view, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    return enter.isAccepted();
}

class LibraryTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        manager()->createDefaultGroups();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        m_view.reset();
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        QCoreApplication::processEvents();
    }

    static VMediaManager* manager() { return VMediaManager::instance(); }

    VMediaGroup* group(int type, const QString& name = {})
    {
        if (name.isEmpty())
            return manager()->getMediaGroup(type);
        return manager()->addGroup(VSafeObjectRegistry::createGuid(), name, type, nullptr, -1, true, true);
    }

    // A real PNG in the test folder, added to the group without announcement.
    VMediaItemBase* picture(VMediaGroup* into, const QString& name)
    {
        const QString path = m_dir.filePath(name + QStringLiteral(".png"));
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path);
        return manager()->addFile(VSafeObjectRegistry::createGuid(), into, path, QFileInfo(path).size(), false);
    }

    // A preplan sub-group of the preplan group.
    VMediaGroup* prePlanGroup(const QString& name)
    {
        return manager()->addGroup(VSafeObjectRegistry::createGuid(), name, 8, manager()->getMediaGroup(8), -1, true,
                                   true);
    }
    // A preplan at the end of the sub-group with the list index.
    VPrePlanMediaItem* prePlan(const QString& name, int groupIndex)
    {
        return manager()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, name, groupIndex, 0, false);
    }

    // A tile view of three columns showing the group, every item of it with a tile.
    VMediaPlayContainer* viewOf(VMediaGroup* shown, int columns = 3)
    {
        m_view = std::make_unique<VMediaPlayContainer>();
        m_view->resize(viewWidthFor(columns), 600);
        m_view->setGroup(shown, nullptr);
        for (VMediaItemBase* item : shown->mediaItems(false))
            m_view->addItem(item, true);
        return m_view.get();
    }
    int viewWidthFor(int columns) const
    {
        VMediaPlayContainer probe;
        return columns * (probe.tileWidth() + 2) + scrollBarWidth(probe) + 10;
    }
    static int scrollBarWidth(const VMediaPlayContainer& view)
    {
        return view.scrollArea()->verticalScrollBar()->sizeHint().width();
    }

    VMediaPlayerWidget* tileOf(VMediaItemBase* item) const
    {
        return m_view ? m_view->tileForGuid(item->guid()) : nullptr;
    }
    QList<VMediaItemBase*> selectedItems() const
    {
        QList<VMediaItemBase*> out;
        for (VMediaDisplayWidget* widget : m_view->selectedWidgets())
            out.append(widget->mediaItem());
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<VMediaPlayContainer> m_view;
};

} // namespace medialibtest
