#include "dialogs/avpropertydlg.h"

#include "media/mediaitembase.h"
#include "ui/formathelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kInitialWidth = 290;
constexpr int kInitialHeight = 188;

QLabel* makeLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

VAVPropertyDlg::VAVPropertyDlg()
{
    setObjectName(QStringLiteral("uiAVPropertyWidget"));
    resize(kInitialWidth, kInitialHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    outer->addLayout(row);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(6);
    form->setHorizontalSpacing(5);
    form->setContentsMargins(5, 0, 0, 0);
    row->addLayout(form);

    const struct
    {
        const char* captionName;
        const char* caption;
        const char* valueName;
        QLabel** value;
    } rows[] = {
        {"label", QT_TRANSLATE_NOOP("uiAVPropertyWidget", "媒体名称 :  "), "label_name", &m_name},
        {"label_15", QT_TRANSLATE_NOOP("uiAVPropertyWidget", "文件位置 :  "), "label_filepath", &m_folder},
        {"label_14", QT_TRANSLATE_NOOP("uiAVPropertyWidget", "时长 :  "), "label_length", &m_duration},
        {"label_9", QT_TRANSLATE_NOOP("uiAVPropertyWidget", "编码方式 :  "), "label_codecfmt", &m_codec},
        {"label_7", QT_TRANSLATE_NOOP("uiAVPropertyWidget", "分辨率 :  "), "label_resolution", &m_resolution},
        {"label_11", QT_TRANSLATE_NOOP("uiAVPropertyWidget", "占用空间 :  "), "label_filesize", &m_size},
    };
    for (const auto& r : rows) {
        QLabel* caption = makeLabel(r.captionName, this);
        caption->setText(QCoreApplication::translate("uiAVPropertyWidget", r.caption));
        caption->setMinimumSize(80, 25);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *r.value = makeLabel(r.valueName, this);
        form->addRow(caption, *r.value);
    }
    m_size->setMinimumSize(60, 25);
    m_size->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void VAVPropertyDlg::setData(void* record)
{
    auto* item = static_cast<VMediaItemBase*>(record);
    if (!item)
        return;
    // The folder label's width in the page as it first stands, before any value widens it.
    layout()->activate();
    const int room = m_folder->width();

    const st_MediaInfoStru& info = item->info();
    m_name->setText(info.name);
    m_duration->setText(formatDuration(info.duration));
    m_codec->setText(info.videoCodec);

    const QString path = QDir::fromNativeSeparators(item->path());
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QString() : path.left(cut);
    const QString fileName = path.mid(cut + 1);
    const QFontMetrics metrics(m_folder->font());
    const int widest = qMax(metrics.horizontalAdvance(folder),
                            qMax(metrics.horizontalAdvance(fileName), metrics.horizontalAdvance(info.videoCodec)));

    m_folder->setText(folder);
    m_resolution->setText(QStringLiteral("%1*%2").arg(info.width).arg(info.height));
    m_size->setText(formatFileSize(info.size));

    if (room < widest) {
        m_folder->setFixedWidth(widest + 100);
        setFixedWidth(widest + 160);
    }
}
