/*
 * Asks for a width and a height in two spin boxes and hands the answer out as a return value or
 * through an untyped record. Both ways go through chosenSize(), so the lower limit of 20 holds for
 * either, although the boxes themselves may show less.
 */
#include "dialogs/pictureopt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QSpinBox* sizeBox(const char* name, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedSize(70, 22);
    // The range has to come before the value: a new QSpinBox ends at 99, so 1920 set first would
    // be cut to 99.
    box->setRange(0, 9999);
    box->setValue(value);
    return box;
}

}  // namespace

VPictureOpt::VPictureOpt(QSize start)
{
    setObjectName(QStringLiteral("VPictureOpt"));
    resize(286, 94);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    m_caption = new QLabel(tr("最大分辨率"), this);
    m_caption->setObjectName(QStringLiteral("fenLabel"));
    m_caption->setMinimumWidth(100);
    row->addWidget(m_caption);
    // Each side falls back by itself when it is not positive: a start of 800 x 0 opens as 800 x
    // 1080, and a default-built QSize as 1920 x 1080.
    m_width = sizeBox("spinBoxWidth", start.width() > 0 ? start.width() : 1920, this);
    row->addWidget(m_width);
    auto* times = new QLabel(QStringLiteral("*"), this);
    times->setObjectName(QStringLiteral("label_3"));
    times->setFixedWidth(15);
    times->setAlignment(Qt::AlignCenter);
    row->addWidget(times);
    m_height = sizeBox("spinBoxHeight", start.height() > 0 ? start.height() : 1080, this);
    row->addWidget(m_height);
    row->addStretch();
    column->addLayout(row);
    m_note = new QLabel(
        tr("低于该分辨率不优化，高于该分辨率将保持比例优化，优化完成自动刷新当前输出，可能出现闪烁"), this);
    m_note->setObjectName(QStringLiteral("inforLabel"));
    m_note->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153);"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(m_note);
}

void VPictureOpt::useTargetCaptions()
{
    m_caption->setText(tr("目标分辨率"));
    m_note->setText(tr("优化完成自动刷新当前输出,可能出现闪烁"));
}

QSize VPictureOpt::chosenSize() const
{
    // Below 20 pixels a copy shows nothing: the smallest size is 20.
    return QSize(std::max(20, m_width->value()), std::max(20, m_height->value()));
}

void VPictureOpt::getDialogSize(int& width, int& height)
{
    width = 286;
    height = 94;
}

void VPictureOpt::getParam(void* record)
{
    // The cast is unchecked, so the caller must pass a QSize; null is ignored.
    if (auto* size = static_cast<QSize*>(record))
        *size = chosenSize();
}
