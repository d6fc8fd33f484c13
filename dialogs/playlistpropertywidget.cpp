/*
 * Builds a header-less three-column tree that fills a fixed 400 by 350 page, and turns a play
 * list's entries into its rows. setData passes its untyped pointer to setPlayList, which empties
 * the tree before it adds anything, so a second call replaces the rows. Entries without a media
 * item get no row.
 */
#include "dialogs/playlistpropertywidget.h"

#include "dialogs/playlistrowlook.h"
#include "media/playlistmediaitem.h"
#include "ui/formathelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 350;

}  // namespace

VPlayListPropertyWidget::VPlayListPropertyWidget(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VPlayListPropertyWidget"));
    resize(kWidth, kHeight);
    m_mediaTree = new QTreeWidget(this);
    m_mediaTree->setObjectName(QStringLiteral("mediaTree"));
    m_mediaTree->setFixedSize(kWidth, kHeight);
    m_mediaTree->setFrameShape(QFrame::NoFrame);
    m_mediaTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_mediaTree->setRootIsDecorated(false);
    m_mediaTree->setColumnCount(3);
    m_mediaTree->header()->hide();
    m_mediaTree->setStyleSheet(QStringLiteral(
        "QTreeWidget { background-color: rgb(24, 28, 36); }"
        "QTreeWidget::item { min-height: 30px; }"
        "QTreeWidget::item:hover { background-color: rgba(19, 50, 79, 80); }"
        "QTreeWidget::item:selected { background-color: rgb(19, 50, 79); }"));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_mediaTree);
}

void VPlayListPropertyWidget::setData(void* playlist)
{
    // The cast checks nothing: the pointer must have been a VPlayListMediaItem* when it became
    // void*.
    setPlayList(static_cast<VPlayListMediaItem*>(playlist));
}

void VPlayListPropertyWidget::setPlayList(VPlayListMediaItem* playlist)
{
    m_mediaTree->clear();
    if (!playlist)
        return;
    for (const VPlayListMediaItem::EntryPtr& entry : playlist->entries()) {
        VMediaItemBase* media = entry->media;
        if (!media)
            continue;
        auto* row = new QTreeWidgetItem;
        row->setIcon(0, QIcon(media->iconPath()));
        row->setText(1, media->info().name);
        // The hours go on past a day: a 25-hour entry reads "25:00:00".
        row->setText(2, formatDuration(entry->playTime));
        // Comes after setIcon because an unusable item's state picture must replace the kind's
        // icon in column 0; the time in column 2 keeps the default colour.
        PlayListRows::applyLook(row, media);
        m_mediaTree->addTopLevelItem(row);
    }
}

void VPlayListPropertyWidget::resizeEvent(QResizeEvent* event)
{
    m_mediaTree->setColumnWidth(0, 20);
    m_mediaTree->setColumnWidth(1, 300);
    // With the tree's fixed 400 pixels the time column gets 400 - 320 = 80.
    m_mediaTree->setColumnWidth(2, m_mediaTree->width() - 320);
    VDialogContentBase::resizeEvent(event);
}
