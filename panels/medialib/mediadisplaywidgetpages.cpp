// The settings and property pages an entry opens (its item's kind's, from the
// kinds' pages), the picture optimisation switch and the subtitle re-fit rule.
#include "panels/medialib/mediadisplaywidget.h"

#include "media/coremedia.h"
#include "media/mediaitembase.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediaentrykinds.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/framedialog.h"

#include <QFileInfo>
#include <QFontMetrics>

namespace {

using namespace MediaEntryKind;

constexpr int kOkCancel = VFrameDialog::Ok | VFrameDialog::Cancel;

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

// Runs the kind's page in the role in its frame; false when the kind has none.
bool runKindPage(QWidget* parent, VMediaItemBase* item, E_KindPage role)
{
    const VKindPage* page = kindPages().find(item->type(), role);
    if (!page)
        return false;
    MediaPages::run(page->run, page->name, parent, item, page->frame);
    return true;
}

// The error page of a failed item; false (nothing shown) for any other.
bool showErrorPageIfFailed(QWidget* parent, VMediaItemBase* item)
{
    if (item->initState() != InitFailed)
        return false;
    MediaPages::run(mediaPageServices().errorPage, "errorPage", parent, item, pageFrame(QStringLiteral("属性"), VFrameDialog::Ok));
    return true;
}

}  // namespace

void VMediaDisplayWidget::showPlayerTest()
{
    if (m_item)
        runKindPage(this, m_item, E_KindPage::PlayerTest);
}

void VMediaDisplayWidget::showProperties()
{
    if (m_item && !showErrorPageIfFailed(this, m_item))
        runKindPage(this, m_item, E_KindPage::Properties);
}

void VMediaDisplayWidget::showSettings()
{
    if (!m_item || showErrorPageIfFailed(this, m_item))
        return;
    // A kind may show another page while a program uses the item (a play
    // list in use shows its entries, read only).
    if (!m_item->hasUsers() || !runKindPage(this, m_item, E_KindPage::SettingsInUse))
        runKindPage(this, m_item, E_KindPage::Settings);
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
        pages.pictureOptPage(this, pageFrame(QStringLiteral("启动图片优化"), kOkCancel), QSize(1920, 1080), true);
    if (!target || !pages.needsOptimize(m_item, *target))
        return;
    pages.optimizeOneImage(m_item->guid(), true, target->width(), target->height(), true);
}
