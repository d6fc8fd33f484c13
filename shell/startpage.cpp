/*
 * Shows the recent projects and opens, creates or deletes them. The constructor builds the form,
 * settles the fallback picture and subscribes to the recent-projects message; from then on
 * rebuildEntries is the single place that reads the project list and fills either the rows or the
 * tiles. Row and tile signals come back to the on… slots, which hand the work to the project
 * manager or the config loader. The page in view is chosen from m_viewMode and from whether the
 * list is empty, while refreshPreview draws the picture of the last row the pointer entered.
 * Changes to the list, the mode or the size go through rebuildEntries again rather than patching
 * single widgets.
 */
#include "shell/startpage.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediafilecache.h"
#include "media/thumbnails.h"
#include "model/projectmanager.h"
#include "ui/shortcutmanager.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Lowest in the order of fallback pictures: the language's background and then the configured
// project image can replace it in the constructor.
constexpr char kDefaultThumbnail[] = ":/project/Resources/project/thumbnail_1.png";

// The four looks of a start button: disabled, normal, hovered and pressed pictures.
QString buttonStyle(const QString& folder, const QString& stem)
{
    // The picture number is padded to two digits, so image(2) ends in "_02.png". Folder and stem
    // go in with one arg call, which leaves %3 for the number.
    auto image = [&](int n) {
        return QStringLiteral(":/project/Resources/project/%1/%2_%3.png").arg(folder, stem).arg(n, 2, 10, QLatin1Char('0'));
    };
    // Rule order matters, since the later of two matching rules with equal weight wins: a pressed
    // button is also hovered, so pressed follows hover, and disabled comes last to override the
    // rest. The disabled look is picture 1 although its rule is the fourth.
    return QStringLiteral("QPushButton{border-image:url(%2);color:#ffffff;}"
                          "QPushButton:hover{border-image:url(%3);color:#000000;}"
                          "QPushButton:pressed{border-image:url(%4);color:#000000;}"
                          "QPushButton:disabled{border-image:url(%1);color:#ffffff;}")
        .arg(image(1), image(2), image(3), image(4));
}

// Fits the picture into the label's present size without distortion: a 1920x1080 picture in an
// 800x600 label becomes 800x450. The result is fixed to that size, so it must be drawn again after
// a resize. A null image empties the label instead of leaving the former picture there.
void showScaled(QLabel* label, const QImage& image)
{
    if (image.isNull()) {
        label->clear();
        return;
    }
    label->setPixmap(QPixmap::fromImage(image.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The tiles find their pictures in the media file cache.
void connectTileThumbnails()
{
    // The hook is shared by all tiles, so one that is already set is kept and a second start page
    // changes nothing.
    if (VFileThumbItemWidget::cachedThumbnail)
        return;
    VFileThumbItemWidget::cachedThumbnail = [](const QString& projectPath) {
        QString found;
        // The callback writes to a local by reference and the value is returned right after the
        // call, so this depends on lookup calling back before it returns. Without a callback the
        // path stays empty.
        VThumbnailManager::instance()->cache()->lookup(
            thumbnailKey(projectPath),
            [&found](const QString& file) {
                found = file;
                return true;
            },
            false);
        return found;
    };
}

}  // namespace

StartPageWidget::StartPageWidget(QWidget* parent) : QWidget(parent)
{
    // Registered by name so that StartInfo can travel as an argument of queued signals.
    qRegisterMetaType<StartInfo>("StartInfo");
    connectTileThumbnails();
    // Must come before the lines below, which use the buttons, areas and grid it creates.
    buildForm();

    m_defaultThumbnail.load(QLatin1String(kDefaultThumbnail));
    // Language 1 takes the English picture, every other value the Chinese one.
    const QString language = VConfiger::instance()->getInt(QStringLiteral("Language")) == 1
                                 ? QStringLiteral("//Language/en//Image//projectbackground.png")
                                 : QStringLiteral("//Language/zh_cn//Image//projectbackground.png");
    const QString background = appDirPath() + language;
    if (QFileInfo::exists(background))
        m_defaultThumbnail.load(background);

    m_newButton->setText(QStringLiteral("     ") + tr("新建"));
    m_openButton->setText(QStringLiteral("     ") + tr("打开"));
    connect(m_newButton, &QPushButton::clicked, this, &StartPageWidget::onNewProject);
    connect(m_openButton, &QPushButton::clicked, this, &StartPageWidget::onOpenProject);
    connect(m_listButton, &QPushButton::clicked, this, &StartPageWidget::onListModeClicked);
    connect(m_thumbnailButton, &QPushButton::clicked, this, &StartPageWidget::onThumbnailClicked);

    // The tile grid sits top left of its scroll area.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // buildForm makes m_grid without a parent. Adding it here gives it an owner and makes
    // m_thumbContents the parent of the tiles placed in it later.
    row->addLayout(m_grid);
    row->addStretch();
    auto* column = new QVBoxLayout(m_thumbContents);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addStretch();
    m_thumbArea->setContentsMargins(0, 0, 0, 0);
    m_thumbContents->setContentsMargins(0, 0, 0, 0);

    const QString custom = VFileIniManager::instance()->value(QStringLiteral("project image"), 0);
    if (!custom.isEmpty() && QFileInfo(custom).isFile()) {
        // Loaded into a separate image first, so an unreadable file leaves the default chosen so
        // far in place.
        QImage picture(custom);
        if (!picture.isNull())
            m_defaultThumbnail = picture;
    }
    m_previewImage = m_defaultThumbnail;

    m_newButton->setStyleSheet(buttonStyle(QStringLiteral("CreateProjectIcon"), QStringLiteral("btn_xinjian_dis_nor_hot_pre")));
    m_openButton->setStyleSheet(buttonStyle(QStringLiteral("OpenProjectIcon"), QStringLiteral("btn_dakai_dis_nor_hot_pre")));
    // buildForm stores VToolButton objects in both members, which is what makes these two
    // downcasts valid.
    static_cast<VUILIB::VToolButton*>(m_thumbnailButton)
        ->setImage(QStringLiteral(":/project/Resources/project/icon_suolue_dis_nor_hot_pre.png"));
    static_cast<VUILIB::VToolButton*>(m_listButton)
        ->setImage(QStringLiteral(":/project/Resources/project/icon_liebiao_dis_nor_hot_pre.png"));

    // The message arrives in customEvent; the destructor ends the subscription.
    VMsgEngine::instance()->subscribe(this, MsgId::RecentProjectsChanged);
    // When loading fails the page stays on the empty tile view that buildForm selected, until a
    // message, a resize or show() rebuilds it.
    if (VConfigLoader::instance()->load())
        rebuildEntries();
}

StartPageWidget::~StartPageWidget()
{
    // Has to stay paired with the constructor's subscription, so that the message engine is not
    // left with a destroyed receiver.
    VMsgEngine::instance()->unsubscribeAll(this);
    qDebug() << "Destruct StartPageWidget!";
}

// Creates the widget tree and sets the member pointers; texts, pictures, signal connections and
// the placing of the tile grid are left to the constructor. It is meant to run once, as a second
// run would build a second tree.
void StartPageWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("uiStartPage"));
    resize(1504, 718);
    setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
    setMouseTracking(true);

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_7"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame3 = new QFrame(this);
    frame3->setObjectName(QStringLiteral("frame_3"));
    frame3->setStyleSheet(
        QStringLiteral("QFrame#frame_3{border-top:1px solid #000000; border-bottom:1px solid #000000;}"));
    outer->addWidget(frame3);
    auto* centring = new QVBoxLayout(frame3);
    centring->setObjectName(QStringLiteral("verticalLayout_7"));
    auto* across = new QHBoxLayout;
    across->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_frame2 = new QFrame(frame3);
    m_frame2->setObjectName(QStringLiteral("frame_2"));
    // The content keeps between 1060 and 1300 pixels; the expanding spacers on both sides take up
    // the remaining width and keep it centred.
    m_frame2->setMinimumWidth(1060);
    m_frame2->setMaximumWidth(1300);
    m_frame2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    across->addWidget(m_frame2);
    across->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    centring->addLayout(across);

    auto* column = new QVBoxLayout(m_frame2);
    column->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    m_newButton = new QPushButton(m_frame2);
    m_newButton->setObjectName(QStringLiteral("pushButton_newProject"));
    m_newButton->setFixedSize(92, 34);
    m_openButton = new QPushButton(m_frame2);
    m_openButton->setObjectName(QStringLiteral("pushButton_openProject"));
    m_openButton->setFixedSize(92, 34);
    buttons->addWidget(m_newButton);
    buttons->addWidget(m_openButton);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(buttons);

    auto* bar = new QWidget(m_frame2);
    bar->setObjectName(QStringLiteral("widget"));
    bar->setMinimumHeight(50);
    bar->setMaximumHeight(100);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setObjectName(QStringLiteral("horizontalLayout_8"));
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QHBoxLayout;
    modes->setObjectName(QStringLiteral("horizontalLayout_5"));
    auto* thumbnailButton = new VUILIB::VToolButton(bar);
    thumbnailButton->setObjectName(QStringLiteral("pushButton_Thumbnail"));
    thumbnailButton->setFixedSize(30, 30);
    auto* listButton = new VUILIB::VToolButton(bar);
    listButton->setObjectName(QStringLiteral("pushButton_listMode"));
    listButton->setFixedSize(30, 30);
    m_thumbnailButton = thumbnailButton;
    m_listButton = listButton;
    modes->addWidget(thumbnailButton);
    modes->addWidget(listButton);
    barLayout->addLayout(modes);
    barLayout->addStretch();
    column->addWidget(bar);

    // Pages are addressed by number, given by the order of the addWidget calls: 0 rows, 1 tiles, 2
    // empty. The mode buttons store 0 or 1 in m_viewMode and rebuildEntries uses these numbers
    // too, so a new page belongs at the end.
    m_stack = new QStackedWidget(m_frame2);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setStyleSheet(QStringLiteral("QFrame#frame{border:none;}"));
    column->addWidget(m_stack, 1);

    // Page 0: the preview beside the rows.
    auto* rowsPage = new QWidget;
    rowsPage->setObjectName(QStringLiteral("page"));
    auto* rowsLayout = new QHBoxLayout(rowsPage);
    rowsLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    rowsLayout->setSpacing(20);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel(rowsPage);
    m_preview->setObjectName(QStringLiteral("label"));
    m_preview->setStyleSheet(QStringLiteral("background-color:rgb(50,57,73)"));
    // showScaled does the scaling; letting the label do it would stretch the picture out of
    // proportion.
    m_preview->setScaledContents(false);
    m_preview->setAlignment(Qt::AlignCenter);
    // The tiny minimum and the ignored size policy keep the pixmap from dictating the label's
    // size. Otherwise a picture scaled for a large window would stop the page from shrinking
    // again.
    m_preview->setMinimumSize(1, 1);
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    rowsLayout->addWidget(m_preview, 1);
    auto* rowFrame = new QFrame(rowsPage);
    rowFrame->setObjectName(QStringLiteral("frame"));
    rowFrame->setFixedWidth(400);
    rowFrame->setStyleSheet(QStringLiteral("border: none;"));
    auto* rowFrameLayout = new QVBoxLayout(rowFrame);
    rowFrameLayout->setContentsMargins(0, 0, 0, 0);
    m_rowArea = new QScrollArea(rowFrame);
    m_rowArea->setObjectName(QStringLiteral("scrollArea"));
    // An always visible bar keeps the row width the same whether or not the list needs scrolling.
    m_rowArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_rowArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowArea->setWidgetResizable(true);
    auto* rowContents = new QWidget;
    rowContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_rowLayout = new QVBoxLayout(rowContents);
    m_rowLayout->setObjectName(QStringLiteral("verticalLayout_6"));
    m_rowLayout->setSpacing(6);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowArea->setWidget(rowContents);
    rowFrameLayout->addWidget(m_rowArea);
    rowsLayout->addWidget(rowFrame);
    m_stack->addWidget(rowsPage);

    // Page 1: the tiles.
    auto* tilesPage = new QWidget;
    tilesPage->setObjectName(QStringLiteral("page_2"));
    auto* tilesLayout = new QVBoxLayout(tilesPage);
    tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_thumbFrame = new QFrame(tilesPage);
    m_thumbFrame->setObjectName(QStringLiteral("frame_thumb"));
    m_thumbFrame->setStyleSheet(QStringLiteral("border: none;"));
    auto* thumbFrameLayout = new QVBoxLayout(m_thumbFrame);
    thumbFrameLayout->setContentsMargins(0, 0, 0, 0);
    m_thumbArea = new QScrollArea(m_thumbFrame);
    m_thumbArea->setObjectName(QStringLiteral("scrollArea_thumb"));
    m_thumbArea->setWidgetResizable(true);
    m_thumbContents = new QWidget;
    m_thumbContents->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    m_thumbArea->setWidget(m_thumbContents);
    thumbFrameLayout->addWidget(m_thumbArea);
    tilesLayout->addWidget(m_thumbFrame);
    m_stack->addWidget(tilesPage);

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(15);
    m_grid->setVerticalSpacing(15);
    m_grid->setContentsMargins(0, 0, 0, 0);

    // Page 2: no recent project.
    auto* emptyPage = new QWidget;
    emptyPage->setObjectName(QStringLiteral("page_3"));
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_defaultImage = new QLabel(emptyPage);
    m_defaultImage->setObjectName(QStringLiteral("label_defaultImage"));
    m_defaultImage->setAlignment(Qt::AlignCenter);
    m_defaultImage->setMinimumSize(1, 1);
    m_defaultImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    emptyLayout->addWidget(m_defaultImage);
    m_stack->addWidget(emptyPage);

    m_stack->setCurrentIndex(1);
}

// Counts how many tiles fit side by side. Each tile is charged one full gap, the last one
// included: with the 15 pixel spacing and no margins, a 240 wide tile needs 255, so a 1060 wide
// frame gives 1060 / 255 = 4 columns. A cell width of zero or less yields one column instead of a
// division by zero.
int StartPageWidget::tileColumns(int tileWidth) const
{
    const QMargins contents = m_thumbContents->contentsMargins();
    const QMargins grid = m_grid->contentsMargins();
    const int available = m_thumbFrame->width() - contents.left() - contents.right();
    const int cell = tileWidth + grid.left() + grid.right() + m_grid->horizontalSpacing();
    // A frame narrower than one tile still shows them, one a row.
    return cell > 0 ? qMax(1, available / cell) : 1;
}

// Discards every row and tile, reads the list anew and fills only the view that is shown. Since
// the other view is left without widgets, switching modes has to come through here as well.
void StartPageWidget::rebuildEntries()
{
    // deleteLater is needed because a rebuild can start inside a signal of one of these widgets,
    // for example deleteWidget through onDeleteFileWidget; deleting at once would destroy the
    // sender while it is still emitting.
    for (VFileItemWidget* row : m_rows) {
        m_rowLayout->removeWidget(row);
        row->deleteLater();
    }
    for (VFileThumbItemWidget* tile : m_tiles) {
        m_grid->removeWidget(tile);
        tile->deleteLater();
    }
    // What remains is the stretch from the last fill. Left in place, one more would pile up with
    // each rebuild; takeAt passes ownership, hence the delete.
    while (QLayoutItem* item = m_rowLayout->takeAt(0))
        delete item;
    m_rows.clear();
    m_tiles.clear();

    std::vector<StartInfo> entries;
    VConfigLoader::instance()->projects(entries);
    // "Last modified" is the project's last save: its file's modification time.
    for (StartInfo& entry : entries) {
        // An entry whose file is missing keeps the time it came with from the loader.
        const QFileInfo file(entry.path);
        if (file.isFile())
            entry.time = file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    const bool any = !entries.empty();
    m_thumbnailButton->setEnabled(any);
    m_listButton->setEnabled(any);
    // An empty list shows page 2 but leaves m_viewMode alone, so the chosen view returns once
    // there are projects again.
    m_stack->setCurrentIndex(any ? m_viewMode : 2);

    if (m_stack->currentIndex() == 0) {
        for (int i = 0; i < int(entries.size()); ++i) {
            // The index is the entry's position in the loader's list, the numbering that
            // deleteProject is given later. Sorting or filtering the entries here would make a
            // deletion hit the wrong project.
            auto* row = new VFileItemWidget(entries[size_t(i)], i, m_rowArea);
            connect(row, &VFileItemWidget::openProject, this, &StartPageWidget::onLoadProject);
            // Rows alone report the pointer entering, as the preview stands beside them and the
            // tile page has none.
            connect(row, &VFileItemWidget::enterWidget, this, &StartPageWidget::onEnterFileWidget);
            connect(row, &VFileItemWidget::deleteWidget, this, &StartPageWidget::onDeleteFileWidget);
            m_rowLayout->addWidget(row);
            m_rows.push_back(row);
        }
        // Takes the spare height so that a few rows stay together at the top.
        m_rowLayout->addStretch();
        return;
    }
    // With an empty list this loop does nothing, so page 2 needs no branch of its own.
    for (int i = 0; i < int(entries.size()); ++i) {
        auto* tile = new VFileThumbItemWidget(entries[size_t(i)], i, m_thumbArea);
        connect(tile, &VFileThumbItemWidget::openProject, this, &StartPageWidget::onLoadProject);
        connect(tile, &VFileThumbItemWidget::deleteWidget, this, &StartPageWidget::onDeleteFileWidget);
        const int columns = tileColumns(tile->width());
        // Fills row by row: with 4 columns, tile 5 lands in row 1, column 1, counting from zero.
        m_grid->addWidget(tile, i / columns, i % columns);
        m_tiles.append(tile);
    }
}

// Draws the cached thumbnail of the last hovered project, or the default picture when no row was
// entered yet or the cache has none. The empty page's label is drawn only while that page is in
// view.
void StartPageWidget::refreshPreview()
{
    m_previewImage = QImage();
    const bool found = !m_hovered.path.isEmpty() &&
                       cachedThumbnail(VThumbnailManager::instance(), m_hovered.path, m_previewImage);
    showScaled(m_preview, found ? m_previewImage : m_defaultThumbnail);
    if (m_stack->currentIndex() == 2)
        showScaled(m_defaultImage, m_defaultThumbnail);
}

// Hides QWidget::show, which is not virtual: a call through a QWidget pointer, or
// setVisible(true), shows the page without rebuilding the list.
void StartPageWidget::show()
{
    rebuildEntries();
    QWidget::show();
}

// Goes through the shortcut manager, so the button and the key share one command; onOpenProject
// does the same with its own key.
void StartPageWidget::onNewProject()
{
    VShortCutManager::instance()->activate(QStringLiteral("Ctrl+N"));
}

void StartPageWidget::onOpenProject()
{
    VShortCutManager::instance()->activate(QStringLiteral("Ctrl+O"));
}

void StartPageWidget::onListModeClicked()
{
    m_stack->setCurrentIndex(0);
    // Has to be set before rebuildEntries, which selects the page from it.
    m_viewMode = 0;
    rebuildEntries();
}

void StartPageWidget::onThumbnailClicked()
{
    m_stack->setCurrentIndex(1);
    m_viewMode = 1;
    rebuildEntries();
}

void StartPageWidget::onLoadProject(const StartInfo& info)
{
    // A false result from saveProject does not stop the switch by itself; the open project is kept
    // only when an error text comes with it.
    VProjectManager* projects = VProjectManager::instance();
    // The open project is kept before another one takes its place; an
    // unchanged one is not written again. One whose save failed stays open
    // (the operator has been told why).
    if (projects->isProjectOpen() && !projects->saveProject(QString(), true, true)
        && !projects->lastSaveError().isEmpty())
        return;
    projects->openProject(info.path, false);
}

void StartPageWidget::onEnterFileWidget(const StartInfo& info)
{
    // Keeps a copy, because the row that sent the info may be deleted by the next rebuild while
    // the preview still needs the path.
    m_hovered = info;
    refreshPreview();
}

void StartPageWidget::onDeleteFileWidget(int index)
{
    const int answer = VTipDlg::question(this, tr("删除工程"), tr("此操作会删除本地工程文件，是否确定删除?"),
                                         VFrameDialog::Yes | VFrameDialog::No, VFrameDialog::NoButton);
    // Any answer other than Yes, including closing the dialog without a choice, leaves the project
    // alone.
    if (answer != VFrameDialog::Yes)
        return;
    VConfigLoader::instance()->deleteProject(index);
    // The rebuild also renumbers the widgets: after entry 1 is removed, the former entry 2 must
    // carry index 1 for the next deletion.
    rebuildEntries();
    refreshPreview();
}

void StartPageWidget::customEvent(QEvent* event)
{
    // The message id doubles as the event type; other custom events go on to the base class.
    if (int(event->type()) == MsgId::RecentProjectsChanged) {
        rebuildEntries();
        refreshPreview();
        return;
    }
    QWidget::customEvent(event);
}

void StartPageWidget::enterEvent(QEvent* event)
{
    // Sets the page's own arrow, so a cursor set on a parent widget does not show over it.
    if (event->type() == QEvent::Enter)
        setCursor(Qt::ArrowCursor);
    QWidget::enterEvent(event);
}

void StartPageWidget::resizeEvent(QResizeEvent* event)
{
    // The column count depends on the width, so the tiles are laid out afresh, and the pictures
    // were scaled for the old label size.
    rebuildEntries();
    refreshPreview();
    QWidget::resizeEvent(event);
}

void StartPageWidget::showEvent(QShowEvent* event)
{
    // Also covers shows that bypass show() above, and scales the pictures to the size the labels
    // have now.
    refreshPreview();
    QWidget::showEvent(event);
}
