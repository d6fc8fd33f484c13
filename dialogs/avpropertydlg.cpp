/*
 * Fills a page of caption and value labels from one media item. The constructor lays out the rows
 * with empty values, and setData later writes them in a single pass. A document takes its length,
 * coding and resolution texts from helpers and calls of its own, while other media use the stored
 * info record. At the end the page is widened if the longest text needs more room.
 */
#include "dialogs/avpropertydlg.h"

#include "media/mediaitembase.h"
#include "media/office/officemedia.h"
#include "media/office/powerpointmediaitem.h"
#include "ui/formathelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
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

// Serves the helpers outside the class. Inside the class the inherited tr() hides it, which is why
// the constructor calls translate() with the context spelled out.
QString tr(const char* text)
{
    return QCoreApplication::translate("uiAVPropertyWidget", text);
}

// "文字文档（DOCX）", "演示文稿（PPTX，动画模式）".
QString documentKindText(const VOfficeMedia& document)
{
    QString kind;
    switch (document.type()) {
    case MediaType::Word:
        kind = tr("文字文档");
        break;
    case MediaType::Excel:
        kind = tr("电子表格");
        break;
    // Every type other than Word and Excel is worded as a presentation.
    default:
        kind = tr("演示文稿");
        break;
    }
    QStringList details;
    const QString suffix = QFileInfo(document.path()).suffix().toUpper();
    if (!suffix.isEmpty())
        details << suffix;
    // The cast gives null for other documents, so only a presentation item names its mode. With
    // neither suffix nor mode the kind stands alone, without brackets.
    if (const auto* presentation = dynamic_cast<const VPowerPointMediaItem*>(&document))
        details << (presentation->isImageMode() ? tr("图片模式") : tr("动画模式"));
    return details.isEmpty() ? kind : tr("%1（%2）").arg(kind, details.join(tr("，")));
}

// "12页", "12页，每10秒翻页"; "—" before the pages are known.
QString pagesText(const VOfficeMedia& document)
{
    const int pages = document.pageCount();
    if (pages <= 0)
        return QStringLiteral("—");
    const QString count = tr("%1页").arg(pages);
    if (!document.autoPlay())
        return count;
    // The interval is in milliseconds and is cut to whole seconds: 10500 shows 10, and 400 would
    // give 0 but is raised to 1.
    return tr("%1，每%2秒翻页").arg(count).arg(qMax(1, document.autoPlayInterval() / 1000));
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

    // Each row holds the address of a label member, which the loop fills. The table order is the
    // order on the page. The macro only marks the captions for translation; the lookup happens in
    // the loop.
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

// The pointer is cast back from void*, so the caller must pass it as a VMediaItemBase*, not as a
// pointer to a derived class.
void VAVPropertyDlg::setData(void* record)
{
    auto* item = static_cast<VMediaItemBase*>(record);
    if (!item)
        return;
    // The folder label's width in the page as it first stands, before any value widens it.
    layout()->activate();
    const int room = m_folder->width();

    const st_MediaInfoStru& info = item->info();
    // Null for anything but a document; this one pointer decides the three differing rows.
    auto* document = dynamic_cast<VOfficeMedia*>(item);
    m_name->setText(info.name);
    // A document has pages rather than a length, a coding of its own kind
    // and the resolution of the pages the program makes of it.
    const QString codec = document ? documentKindText(*document) : info.videoCodec;
    m_duration->setText(document ? pagesText(*document) : formatDuration(info.duration));
    m_codec->setText(codec);

    const QString path = QDir::fromNativeSeparators(item->path());
    // For "D:/Media/a.mp4" the cut is 8, giving the folder "D:/Media" and the name "a.mp4".
    // Without a slash the cut is -1: the folder is empty and the whole path is the name.
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = cut < 0 ? QString() : path.left(cut);
    const QString fileName = path.mid(cut + 1);
    const QFontMetrics metrics(m_folder->font());
    // The codec text counts as well, since it shares the value column and can be long for a
    // document.
    const int widest = qMax(metrics.horizontalAdvance(folder),
                            qMax(metrics.horizontalAdvance(fileName), metrics.horizontalAdvance(codec)));

    m_folder->setText(folder);
    const QSize resolution = document ? document->documentResolution() : QSize(info.width, info.height);
    m_resolution->setText(QStringLiteral("%1*%2").arg(resolution.width()).arg(resolution.height()));
    m_size->setText(formatFileSize(info.size));

    // With room 200 and a widest text of 320, the label is fixed at 420 and the page at 480. The
    // widths stay fixed, so a later shorter item does not shrink the page.
    if (room < widest) {
        m_folder->setFixedWidth(widest + 100);
        setFixedWidth(widest + 160);
    }
}
