// The settings and property pages an entry opens, the picture optimisation
// switch and the subtitle re-fit rule.
#include "panels/medialib/mediadisplaywidget.h"

#include "media/coremedia.h"
#include "media/mediaitembase.h"
#include "panels/medialib/mediaentrykinds.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/framedialog.h"

#include <QFileInfo>
#include <QFontMetrics>

namespace {

using namespace MediaEntryKind;

constexpr int kOk = VFrameDialog::Ok;
constexpr int kOkCancel = VFrameDialog::Ok | VFrameDialog::Cancel;

VPageFrame frame(const QString& title, int buttons, int defaultButton = 0)
{
    VPageFrame f;
    f.title = title;
    f.buttons = buttons;
    f.defaultButton = defaultButton;
    return f;
}

// The bounding box of the text drawn in the font with letter spacing 1.
QSize textImageSize(const QString& text, QFont font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return QFontMetrics(font).boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, text).size();
}

// The size of the text in the subtitle page's measuring font.
QSize measuredText(const QString& text)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(10);
    return QFontMetrics(font).boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, text).size();
}

// The error page of a failed item; false (nothing shown) for any other.
bool showErrorPageIfFailed(QWidget* parent, VMediaItemBase* item)
{
    if (item->initState() != InitFailed)
        return false;
    MediaPages::run(mediaPageServices().errorPage, "errorPage", parent, item, frame(QStringLiteral("属性"), kOk));
    return true;
}

void showPropertyPage(QWidget* parent, VMediaItemBase* item)
{
    MediaPages::run(mediaPageServices().propertyPage, "propertyPage", parent, item, frame(QStringLiteral("属性"), 0));
}

}  // namespace

void VMediaDisplayWidget::showPlayerTest()
{
    if (!m_item || !(m_item->type() & (Video | Audio | NetworkStream)))
        return;
    MediaPages::run(mediaPageServices().playerTestPage, "playerTestPage", this, m_item,
                    frame(QStringLiteral("播放器测试"), 0));
}

void VMediaDisplayWidget::showProperties()
{
    if (!m_item || showErrorPageIfFailed(this, m_item))
        return;
    switch (m_item->type()) {
    case 0:
    case Video:
    case Audio:
    case Picture:
    case PowerPoint:
    case Word:
    case Excel:
        showPropertyPage(this, m_item);
        break;
    default:
        break;
    }
}

void VMediaDisplayWidget::showSettings()
{
    if (!m_item || showErrorPageIfFailed(this, m_item))
        return;
    VMediaPageServices& pages = mediaPageServices();
    const int kind = m_item->type();
    if (kind & Documents) {
        MediaPages::run(pages.officeSettings, "officeSettings", this, m_item, VPageFrame{});
        return;
    }
    switch (kind) {
    case CountDown:
        MediaPages::run(pages.countDownPage, "countDownPage", this, m_item, frame(QStringLiteral("倒计时"), kOkCancel));
        break;
    case CountUp:
        MediaPages::run(pages.countUpPage, "countUpPage", this, m_item, frame(QStringLiteral("正计时"), kOkCancel));
        break;
    case Table: {
        VPageFrame f = frame(QStringLiteral("表格"), kOkCancel, kOk);
        f.resizeBorder = 0;
        f.contentMargins = QMargins(20, 26, 20, 26);
        f.size = QSize(1000, 600);
        MediaPages::run(pages.tablePage, "tablePage", this, m_item, f);
        break;
    }
    case Weather:
        MediaPages::run(pages.weatherPage, "weatherPage", this, m_item,
                        frame(QStringLiteral("天气"), kOkCancel | VFrameDialog::Apply));
        break;
    case AnalogClock:
        MediaPages::run(pages.analogClockPage, "analogClockPage", this, m_item,
                        frame(QStringLiteral("模拟时钟"), kOkCancel, kOk));
        break;
    case Lottery: {
        VPageFrame f = frame(QStringLiteral("抽奖"), kOkCancel, kOk);
        f.resizeBorder = 10;
        f.showMaximize = true;
        f.contentMargins = QMargins(20, 26, 20, 26);
        MediaPages::run(pages.lotteryPage, "lotteryPage", this, m_item, f);
        break;
    }
    case PlayList:
        if (m_item->hasUsers())
            MediaPages::run(pages.playListPropertyPage, "playListPropertyPage", this, m_item,
                            frame(QStringLiteral("播放列表 [引用中]"), kOk));
        else
            MediaPages::run(pages.playListSettingsPage, "playListSettingsPage", this, m_item,
                            frame(QStringLiteral("播放列表"), kOkCancel));
        break;
    case DigitalClock:
        MediaPages::run(pages.digitalClockPage, "digitalClockPage", this, m_item,
                        frame(QStringLiteral("数字时钟"), kOkCancel));
        break;
    case WebPage:
        MediaPages::run(pages.browserWindow, "browserWindow", this, m_item, VPageFrame{});
        break;
    case Subtitle:
        editSubtitle();
        break;
    case Capture:
        MediaPages::run(pages.captureDevicePage, "captureDevicePage", this, m_item,
                        frame(QStringLiteral("采集卡设备"), kOkCancel));
        break;
    case 0:
    case Video:
    case Audio:
    case Picture:
        showPropertyPage(this, m_item);
        break;
    default:
        break;
    }
}

QVariant VMediaDisplayWidget::subtitleSettingsToSend(const VSubtitleEdit& edit, bool& refit)
{
    refit = false;
    if (edit.newText.simplified().isEmpty())
        return edit.oldSettings;
    const QSize image = textImageSize(edit.newText, edit.newFont);
    const bool sameText = measuredText(edit.oldText) == measuredText(edit.newText);
    if (sameText || edit.scrollDirection == 0)
        refit = edit.area.width() != image.width() || edit.area.height() != image.height();
    else
        refit = true;
    return edit.newSettings;
}

void VMediaDisplayWidget::editSubtitle()
{
    VMediaPageServices& pages = mediaPageServices();
    if (!pages.subtitlePage) {
        MediaPages::logUnset("subtitlePage");
        return;
    }
    const std::optional<VSubtitleEdit> edit =
        pages.subtitlePage(this, m_item, frame(QStringLiteral("字幕"), kOkCancel | VFrameDialog::Apply));
    if (!edit)
        return;
    bool refit = false;
    const QVariant settings = subtitleSettingsToSend(*edit, refit);
    if (!pages.subtitleSetting) {
        MediaPages::logUnset("subtitleSetting");
        return;
    }
    pages.subtitleSetting(m_item, settings, refit);
}

void VMediaDisplayWidget::togglePictureOptimization()
{
    if (!m_item || !(m_item->type() & Picture))
        return;
    VMediaPageServices& pages = mediaPageServices();
    if (!pages.isPictureOptimized || !pages.optimizeOneImage) {
        MediaPages::logUnset("picture optimisation");
        return;
    }
    if (pages.isPictureOptimized(m_item)) {
        if (QFileInfo::exists(m_item->path()))
            pages.optimizeOneImage(m_item->guid(), false, 0, 0, true);
        return;
    }
    if (!pages.pictureOptPage || !pages.needsOptimize) {
        MediaPages::logUnset("pictureOptPage");
        return;
    }
    const std::optional<QSize> target =
        pages.pictureOptPage(this, frame(QStringLiteral("启动图片优化"), kOkCancel), QSize(1920, 1080), true);
    if (!target || !pages.needsOptimize(m_item, *target))
        return;
    pages.optimizeOneImage(m_item->guid(), true, target->width(), target->height(), true);
}
