/*
 * Builds two views of a recent project, a flat row and a thumbnail card, from the same StartInfo.
 * Neither opens or deletes anything itself: a left click on the item emits openProject with the
 * stored info, and the delete button emits deleteWidget with the stored index, leaving the work to
 * the receiver. The path button of both goes through showProjectFile. The card also takes its
 * picture from cachedThumbnail, a function shared by all cards, and scales it when it is shown.
 */
#include "ui/uilib/fileitemwidgets.h"

#include "platform/filemanager.h"
#include "ui/formathelpers.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The parent owns the button. The fixed 13 x 12 size also enters the width computed in
// VFileItemWidget::resizeEvent.
VUILIB::VToolButton* smallButton(QWidget* parent, const char* name, const char* strip)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(13, 12);
    button->setImage(QString::fromLatin1(strip));
    return button;
}

const char* const openPathStrip = ":/mediaitem/Resources/mediaItem/btn_openpath_delete_dis_nor_hot_press.png";

}  // namespace

void showProjectFile(QWidget* parent, const QString& path)
{
    // The file may have been moved or deleted since the item was made, so it is checked at each
    // click. A missing file is reported to the user in a message box, while a failure of the file
    // manager is only logged. Both views use the texts of VFileItemWidget, so one translation
    // serves them.
    if (QFileInfo::exists(path)) {
        if (!OstPlatform::showFileInFolder(path))
            qWarning() << "Could not show the project file in the file manager:" << path;
        return;
    }
    VTipDlg::warning(parent, VFileItemWidget::tr("打开目录"), VFileItemWidget::tr("工程文件不存在!"), VFrameDialog::Ok,
                     VFrameDialog::NoButton);
}

VFileItemWidget::VFileItemWidget(const StartInfo& info, int index, QWidget* parent)
    : QWidget(parent), m_info(info), m_index(index)
{
    // Lets the signals that carry a StartInfo also work over queued connections, which must store
    // a copy of the argument by its registered type.
    qRegisterMetaType<StartInfo>();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VFileItemWidget"));
    resize(652, 60);
    setFixedHeight(60);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(6);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("fileItem_Frame"));
    m_frame->setFixedHeight(60);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(m_frame);
    auto* rows = new QVBoxLayout(m_frame);
    rows->setObjectName(QStringLiteral("verticalLayout_2"));
    rows->setSpacing(6);
    rows->setContentsMargins(11, 11, 11, 11);
    auto* top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    label_name = new QLabel(m_frame);
    label_name->setObjectName(QStringLiteral("label_name"));
    label_name->setMinimumHeight(20);
    btnViewPath = smallButton(m_frame, "btnViewPath", openPathStrip);
    btnDelete =
        smallButton(m_frame, "btnDelete", ":/mediaitem/Resources/mediaItem/btn_project_delete_dis_nor_hot_press.png");
    top->addWidget(label_name);
    // The expanding spacer takes the free width and so keeps the two buttons at the right edge.
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(btnViewPath);
    top->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    top->addWidget(btnDelete);
    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout"));
    bottom->addItem(new QSpacerItem(407, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_time = new QLabel(m_frame);
    label_time->setObjectName(QStringLiteral("label_time"));
    label_time->setMinimumHeight(20);
    bottom->addWidget(label_time);
    rows->addLayout(top);
    rows->addLayout(bottom);

    // The selector names the frame because QLabel derives from QFrame: a plain QFrame rule would
    // give the labels inside the background and hover border too. The object name set above must
    // therefore stay the same as the name here.
    m_frame->setStyleSheet(QStringLiteral(
        "QFrame#fileItem_Frame{background:rgb(50,57,73); } \r\n QFrame#fileItem_Frame:hover { border: 2px solid #6665ff;}"));
    // Only the last suffix is removed: "a.b.c" is shown as "a.b".
    const QString baseName = QFileInfo(m_info.name).completeBaseName();
    label_name->setText(baseName);
    label_name->setToolTip(baseName);
    label_name->setStyleSheet(QStringLiteral("QLabel#label_name{background:transparent;}"));
    label_time->setText(tr("最近修改时间: ") + m_info.time);
    label_time->setStyleSheet(QStringLiteral("QLabel#label_time{background:transparent;}"));
    connect(btnDelete, &QAbstractButton::clicked, this, &VFileItemWidget::onDeleteOldProject);
    connect(btnViewPath, &QAbstractButton::clicked, this, &VFileItemWidget::onOpenProjectFilePath);
    setMouseTracking(true);
}

void VFileItemWidget::onDeleteOldProject()
{
    // Reports the index given at construction; the row does not remove itself or touch the project
    // file.
    emit deleteWidget(m_index);
}

void VFileItemWidget::onOpenProjectFilePath()
{
    showProjectFile(this, m_info.path);
}

void VFileItemWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The frame and the labels let mouse events pass to their parent, so a click on them arrives
    // here as well. A release outside the row opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit openProject(m_info);
    QWidget::mouseReleaseEvent(event);
}

void VFileItemWidget::enterEvent(QEvent* event)
{
    emit enterWidget(m_info);
    QWidget::enterEvent(event);
}

void VFileItemWidget::resizeEvent(QResizeEvent* event)
{
    QWidget* parent = parentWidget();
    QWidget* grandparent = parent ? parent->parentWidget() : nullptr;
    if (!grandparent)
        return;
    // The room for the name is measured from the grandparent, so the row needs two levels of
    // widgets above it. With a grandparent 652 wide and the two 13 pixel buttons, 566 pixels are
    // left.
    const int width = grandparent->width() - btnDelete->width() - btnViewPath->width() - 60;
    label_name->setText(elideText(m_info.name, label_name->font(), width));
    QWidget::resizeEvent(event);
}

// Maps a project path to the path of its thumbnail file. The constructor calls it once per card,
// so it must be set before the cards are created; setting it later does not change existing cards.
std::function<QString(const QString&)> VFileThumbItemWidget::cachedThumbnail;

VFileThumbItemWidget::VFileThumbItemWidget(const StartInfo& info, int index, QWidget* parent)
    : QWidget(parent), m_info(info), m_index(index)
{
    qRegisterMetaType<StartInfo>();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VFileThumbItemWidget"));
    setFixedSize(200, 174);
    // A rule without a selector also applies to the child widgets, so the property frame below
    // needs a style sheet of its own to get a solid background.
    setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0);"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QVBoxLayout;
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(0);
    // The one pixel margin keeps the children off the edge, where paintEvent draws the border.
    // With the 50 pixel property frame, it leaves 198 x 122 pixels of the 200 x 174 card for the
    // image.
    inner->setContentsMargins(1, 1, 1, 1);
    outer->addLayout(inner);
    label_image = new QLabel(this);
    label_image->setObjectName(QStringLiteral("label_image"));
    inner->addWidget(label_image);
    auto* property = new QFrame(this);
    property->setObjectName(QStringLiteral("frame_property"));
    property->setFixedHeight(50);
    property->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    property->setStyleSheet(QStringLiteral("background-color: rgb(49, 56, 71);"));
    property->setFrameShape(QFrame::StyledPanel);
    property->setFrameShadow(QFrame::Raised);
    inner->addWidget(property);
    auto* row = new QHBoxLayout(property);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(11, 2, 5, 2);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    row->addLayout(grid);
    label_name = new QLabel(property);
    label_name->setObjectName(QStringLiteral("label_name"));
    label_name->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    label_name->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);\nfont: 75 10pt \"微软雅黑\";"));
    label_time = new QLabel(property);
    label_time->setObjectName(QStringLiteral("label_time"));
    QFont timeFont(QStringLiteral("微软雅黑"));
    timeFont.setWeight(QFont::Normal);
    label_time->setFont(timeFont);
    label_time->setStyleSheet(QStringLiteral("color: rgb(172, 172, 172);\nfont: 12px \"微软雅黑\";"));
    pushButton_open = smallButton(property, "pushButton_open", openPathStrip);
    pushButton_delete = smallButton(property, "pushButton_delete",
                                    ":/mediaitem/Resources/mediaItem/btn_tianjiasucai_delete_dis_nor_hot_press.png");
    grid->addWidget(label_name, 0, 0);
    // Spans columns 1 to 3, so that the upper row holds the name alone and the buttons stand in
    // the lower row beside the time.
    grid->addItem(new QSpacerItem(110, 13, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1, 1, 3);
    grid->addWidget(label_time, 1, 0);
    grid->addItem(new QSpacerItem(110, 13, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
    grid->addWidget(pushButton_open, 1, 2);
    grid->addWidget(pushButton_delete, 1, 3);

    const QString fileName = QFileInfo(m_info.name).fileName();
    label_name->setText(elideFileName(fileName, label_name->font(), label_name->width()));
    setToolTip(fileName);
    // Widens each space to three on a copy; m_info keeps the time as it was given, and openProject
    // sends it in that form.
    label_time->setText(QString(m_info.time).replace(QLatin1Char(' '), QStringLiteral("   ")));
    label_name->show();
    label_time->show();
    connect(pushButton_delete, &QAbstractButton::clicked, this, &VFileThumbItemWidget::onDeleteProject);
    connect(pushButton_open, &QAbstractButton::clicked, this, &VFileThumbItemWidget::onOpenProject);

    // The placeholder is loaded first and stays when no function is set or when the function
    // returns an empty path.
    m_thumbnail.load(QStringLiteral(":/project/Resources/project/thumbnail_1.png"));
    if (cachedThumbnail) {
        const QString file = cachedThumbnail(m_info.path);
        if (!file.isEmpty())
            m_thumbnail = QImage(file);
    } else {
        qWarning() << "VFileThumbItemWidget: no thumbnail cache connected; the placeholder is shown";
    }
    setMouseTracking(true);
}

void VFileThumbItemWidget::onDeleteProject()
{
    emit deleteWidget(m_index);
}

// Shows the project file in its folder, in spite of the name. The request to open the project
// comes from mouseReleaseEvent.
void VFileThumbItemWidget::onOpenProject()
{
    showProjectFile(this, m_info.path);
}

void VFileThumbItemWidget::showEvent(QShowEvent* event)
{
    // Scaled here and not in the constructor because the label gets its final size from the
    // layout, which runs before the card is shown. The picture is stretched to fill the label,
    // without keeping its proportions. Each showing starts from the unscaled m_thumbnail, so
    // repeated scaling does not wear the picture down.
    label_image->setPixmap(QPixmap::fromImage(m_thumbnail.scaled(label_image->size(), Qt::IgnoreAspectRatio,
                                                                  Qt::FastTransformation)));
    QWidget::showEvent(event);
}

void VFileThumbItemWidget::enterEvent(QEvent* event)
{
    // Entering and leaving just store the colour and ask for a repaint; paintEvent draws the
    // border with it.
    m_borderColor = QColor(100, 100, 255);
    update();
    QWidget::enterEvent(event);
}

void VFileThumbItemWidget::leaveEvent(QEvent* event)
{
    m_borderColor = Qt::black;
    update();
    QWidget::leaveEvent(event);
}

void VFileThumbItemWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_borderColor, 1));
    painter.drawRect(rect());
}

void VFileThumbItemWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit openProject(m_info);
    QWidget::mouseReleaseEvent(event);
}
