#include "dialogs/pictureopt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* sizeBox(const char* name, int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setFixedSize(70, 22);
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
    auto* caption = new QLabel(tr("最大分辨率"), this);
    caption->setObjectName(QStringLiteral("fenLabel"));
    caption->setMinimumWidth(100);
    row->addWidget(caption);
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
    auto* note = new QLabel(
        tr("低于该分辨率不优化，高于该分辨率将保持比例优化，优化完成自动刷新当前输出，可能出现闪烁"), this);
    note->setObjectName(QStringLiteral("inforLabel"));
    note->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153);"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(note);
}

QSize VPictureOpt::chosenSize() const
{
    return QSize(m_width->value(), m_height->value());
}

void VPictureOpt::getDialogSize(int& width, int& height)
{
    width = 286;
    height = 94;
}

void VPictureOpt::getParam(void* record)
{
    if (auto* size = static_cast<QSize*>(record))
        *size = chosenSize();
}
