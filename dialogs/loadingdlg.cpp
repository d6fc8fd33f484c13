/*
 * Draws a dimmed layer over the parent's window with an animated busy box in the middle. start()
 * resumes the animation, takes a backdrop picture if translucency is not available, copies the
 * covered window's geometry and shows the overlay; finish() undoes this. paintEvent() puts the
 * backdrop, when there is one, under the black layer. The backdrop is therefore valid only between
 * the two calls.
 */
#include "dialogs/loadingdlg.h"

#include "ui/framedialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QSpacerItem>

namespace {

constexpr int kInitialWidth = 915;
constexpr int kInitialHeight = 573;

QSpacerItem* expanding()
{
    return new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}  // namespace

VLoadingDlg::VLoadingDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VLoadingDlg"));
    resize(kInitialWidth, kInitialHeight);
    setWindowTitle(QString());

    // The box, centred in whatever geometry the overlay gets.
    auto* outer = new QGridLayout(this);
    // Expanding spacers above, below, left and right of the cell at row 2, column 1 share the
    // spare room equally, which holds the box in the centre at any size.
    outer->addItem(expanding(), 0, 1);
    outer->addItem(expanding(), 2, 0);
    outer->addItem(expanding(), 2, 2);
    outer->addItem(expanding(), 3, 1);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("frame"));
    box->setFixedWidth(300);
    box->setMinimumHeight(100);
    box->setMaximumHeight(150);
    box->setFrameShape(QFrame::StyledPanel);
    box->setFrameShadow(QFrame::Raised);
    // The #frame selector confines border and background to the box. QLabel derives from QFrame,
    // so a bare QFrame rule would also frame the picture and the text.
    box->setStyleSheet(QStringLiteral("QFrame#frame{border:2px solid rgba(102,101,255,150);background:rgb(0, 0, 0);}"));
    outer->addWidget(box, 2, 1);

    auto* inner = new QGridLayout(box);
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_picture = new QLabel(box);
    m_picture->setObjectName(QStringLiteral("labelGif"));
    m_picture->setFixedSize(80, 21);
    m_picture->setStyleSheet(QStringLiteral("background: transparent;"));
    pictureRow->addWidget(m_picture);
    pictureRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    inner->addLayout(pictureRow, 1, 0);
    m_text = new QLabel(box);
    m_text->setObjectName(QStringLiteral("label"));
    m_text->setFixedHeight(50);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_text->setAlignment(Qt::AlignCenter);
    // The line is a plain text: nothing in it is read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setStyleSheet(
        QStringLiteral("background: transparent; color: rgb(255, 255, 255); font: 75 16px \"微软雅黑\";"));
    m_text->setText(tr("工程文件加载中..."));
    inner->addWidget(m_text, 2, 0);
    inner->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);

    setAutoFillBackground(false);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_movie = new QMovie(QStringLiteral(":/dialog/Resources/dialog/loading.gif"));
    m_picture->setMovie(m_movie);
    // The animation runs only while the overlay is shown (start() to
    // finish()): a hidden overlay would wake the program at every frame.
}

VLoadingDlg::~VLoadingDlg()
{
    // The movie has no parent, so it must be deleted here. The label is detached first because it
    // lives on until the base class destroys the children.
    m_picture->setMovie(nullptr);
    delete m_movie;
}

void VLoadingDlg::setText(const QString& text)
{
    m_text->setText(text);
}

QString VLoadingDlg::text() const
{
    return m_text->text();
}

QWidget* VLoadingDlg::coveredWindow() const
{
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void VLoadingDlg::start()
{
    // A paused movie goes on from the frame where finish() stopped it, and a fresh one starts at
    // its beginning. A running one is left alone, so calling start() again causes no jump.
    if (m_movie->state() == QMovie::Paused)
        m_movie->setPaused(false);
    else if (m_movie->state() == QMovie::NotRunning)
        m_movie->start();
    QWidget* covered = coveredWindow();
    if (covered) {
        // A picture taken while the overlay is up would show the overlay itself.
        if (!isVisible()) {
            // Cleared first, so an old picture never survives. A new one is taken only when a
            // compositing probe is set and answers false, and the covered window is visible on a
            // screen.
            m_backdrop = QPixmap();
            const auto& translucent = VFrameDialog::compositingProbe();
            QScreen* screen = covered->screen();
            if (translucent && !translucent() && screen && covered->isVisible())
                m_backdrop = screen->grabWindow(covered->winId());
        }
        // Both are top-level windows, so the geometry is in screen coordinates and can be copied
        // directly. Without a parent this is skipped and the overlay keeps its own size.
        setGeometry(covered->geometry());
    }
    show();
    raise();
}

void VLoadingDlg::finish()
{
    hide();
    // Frees a picture as large as the whole window while the overlay is hidden.
    m_backdrop = QPixmap();
    if (m_movie->state() == QMovie::Running)
        m_movie->setPaused(true);
}

void VLoadingDlg::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawPixmap(rect(), m_backdrop);
    // With alpha 100 of 255 a white pixel of 255 darkens to about 155. The box is a child widget
    // and is painted afterwards, so it is not dimmed.
    painter.fillRect(rect(), QColor(0, 0, 0, kOverlayAlpha));
    QDialog::paintEvent(event);
}
