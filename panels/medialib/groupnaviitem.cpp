// The row widget of the group navigator: in-place rename, the group menu and
// drops of library items onto the row.
#include "panels/medialib/groupnavi.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "ui/dynamicmenu.h"
#include "ui/menumanager.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

#include <memory>

namespace {

// Group types whose rows offer delete and rename: any bit outside the
// built-in kinds (media, playlists, sub-programs, preplans, tools, effects).
constexpr int kBuiltInGroupTypes = 0x5f;
constexpr int kMenuDelete = 1381;
constexpr int kMenuRename = 1382;

QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Whether a file item of the group already has the item's path. Only file
// kinds count: two subtitles or web pages of one path may live side by side.
bool holdsFileOfPath(VMediaGroup* group, VMediaItemBase* item)
{
    const QString wanted = slashed(item->path());
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() != VMediaListNodeItem::ItemNode)
            continue;
        auto* child = static_cast<VMediaItemBase*>(node);
        if ((child->type() & MediaType::FileKinds) && slashed(child->path()) == wanted)
            return true;
    }
    return false;
}

}  // namespace

VGroupNaviItem::VGroupNaviItem(VMediaGroup* group, QWidget* parent) : QWidget(parent), m_group(group)
{
    setAcceptDrops(true);
    if (group)
        m_name = group->name();
    m_editor = new QLineEdit(this);
    m_editor->setAlignment(Qt::AlignCenter);
    m_editor->hide();
    m_editor->setGeometry(rect());
    connect(m_editor, &QLineEdit::editingFinished, this, &VGroupNaviItem::onNameEditFinished);
}

void VGroupNaviItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_editable) {
        if (event)
            QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_editor->setText(m_name);
    m_editor->setGeometry(rect());
    m_editor->show();
    m_editor->selectAll();
    m_editor->setFocus();
}

void VGroupNaviItem::onNameEditFinished()
{
    // Hiding the focused editor ends the edit a second time; that one is over.
    if (m_editor->isHidden())
        return;
    m_editor->hide();
    const QString text = m_editor->text();
    if (text.isEmpty() || text == m_name || !m_group)
        return;
    VMediaManager* manager = VMediaManager::instance();
    if (manager->hasGroupNamed(text))
        return;
    manager->renameGroup(m_group, text);
    m_name = text;
    emit editName(text);
}

VDynamicMenu* VGroupNaviItem::createMenu()
{
    QPointer<VMediaGroup> group = m_group;
    MenuCallback visible = [group](int id) {
        if (id != kMenuDelete && id != kMenuRename)
            return true;
        return group && (group->type() & ~kBuiltInGroupTypes) != 0;
    };
    // Without a callback, chosen entries go out on the bus and the panels carry them out.
    return VMenuManager::instance()->createMediaGroupMenu({}, visible, m_menuTriggered);
}

void VGroupNaviItem::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<VDynamicMenu> menu(createMenu());
    if (menu)
        menu->popup(QCursor::pos());
    event->accept();
}

void VGroupNaviItem::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!m_dragHighlight)
        return;
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void VGroupNaviItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_editor->setGeometry(rect());
}

VMediaItemBase* VGroupNaviItem::acceptableItem(const QMimeData* data) const
{
    if (!data || !m_group)
        return nullptr;
    const QString format = MediaDrag::firstMediaFormat(data);
    if (format.isEmpty())
        return nullptr;
    const QString guid = MediaDrag::guidOf(data, format);
    if (guid.isEmpty())
        return nullptr;
    VMediaItemBase* item = VMediaManager::instance()->getMediaItem(guid);
    if (!item || !m_group->accepts(item->type()))
        return nullptr;
    return item;
}

void VGroupNaviItem::setDragHighlight(bool on)
{
    m_dragHighlight = on;
    update();
}

void VGroupNaviItem::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptableItem(event->mimeData())) {
        setDragHighlight(true);
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void VGroupNaviItem::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDragHighlight(false);
    QWidget::dragLeaveEvent(event);
}

void VGroupNaviItem::dropEvent(QDropEvent* event)
{
    if (VMediaItemBase* item = acceptableItem(event->mimeData())) {
        VMediaGroup* target = VMediaManager::instance()->findGroupByName(m_name);
        if (target && !holdsFileOfPath(target, item)) {
            VMediaGroup* from = item->group();
            if (from && from != target)
                from->eraseNode(item);
            target->appendMediaItem(item);
            VMsgEngine::instance()->postData(MsgId::MediaItemMovedToGroup, item, true);
        }
    }
    setDragHighlight(false);
    // The move happened here; the drag source is told of no action.
    QWidget::dropEvent(event);
}
