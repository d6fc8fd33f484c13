/*
 * Lays out three captioned rows with a copy button and fills them from one media item. Content
 * comes in through setData, which writes the texts once and keeps a guarded pointer to the item.
 * The button's slot later reads the path from that item, not from the label. Until setData has
 * been given an item, the value labels are blank and a click does nothing.
 */
#include "dialogs/mediaerrordialog.h"

#include "media/mediaitembase.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* caption(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel* wrappedValue(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // A long reason or path wraps and grows downwards; top alignment keeps its first line level
    // with the caption beside it.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

VMediaErrorDialog::VMediaErrorDialog(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VMediaErrorDialog"));
    resize(405, 161);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    grid->addWidget(caption(tr("媒体类型："), "label", this), 0, 0);
    m_type = new QLabel(this);
    m_type->setObjectName(QStringLiteral("type"));
    m_type->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(m_type, 0, 1);

    grid->addWidget(caption(tr("错误原因："), "label_2", this), 1, 0, Qt::AlignLeft | Qt::AlignTop);
    m_error = wrappedValue("error", this);
    grid->addWidget(m_error, 1, 1);

    grid->addWidget(caption(tr("文件路径"), "label_3", this), 2, 0, Qt::AlignLeft | Qt::AlignTop);
    m_path = wrappedValue("path", this);
    grid->addWidget(m_path, 2, 1);
    m_copy = new QPushButton(tr("复制"), this);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setFixedWidth(40);
    // The dialog style's button padding would leave no room for the two characters.
    m_copy->setStyleSheet(QStringLiteral("padding-left: 0px; padding-right: 0px;"));
    grid->addWidget(m_copy, 2, 2);

    connect(m_copy, &QPushButton::clicked, this, &VMediaErrorDialog::on_copy_clicked);
}

void VMediaErrorDialog::setData(void* record)
{
    // The cast from void* checks nothing and adjusts no base offset, so the caller must convert
    // from a VMediaItemBase*, not from a pointer to a derived class.
    auto* item = static_cast<VMediaItemBase*>(record);
    if (!item)
        return;
    // Reached only with an item: a null record has returned above, leaving an earlier item and its
    // texts in place.
    m_item = item;
    m_type->setText(item->mediaTypeDisplayText());
    // The stored default of a record that never learnt its reason is no text for the operator.
    m_error->setText(item->info().shownReason());
    m_path->setText(item->path());
}

void VMediaErrorDialog::on_copy_clicked()
{
    // Gone items have no path to copy; the clipboard keeps what it holds.
    if (!m_item)
        return;
    QGuiApplication::clipboard()->setText(m_item->path());
}
