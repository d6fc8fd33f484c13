/*
 * Builds the three information pages from built-in texts and pictures, then lays outside values
 * over them. Each constructor first fills its labels with the defaults and arranges them, and asks
 * the branding lookup last, so a missing or empty value leaves a complete page. The about page
 * also hands its update button to a hook, which is reached through a shared static struct and
 * registered in the hook ledger at the end. That button stays disabled from the click until a bus
 * message reports the end of the check. The contact and feedback pages share the link builder, so
 * a replaced address is escaped and styled like the built-in one.
 */
#include "dialogs/helppages.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/version.h"
#include "platform/filemanager.h"
#include "ui/framedialog.h"
#include "ui/uilib/toolbutton.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kAboutPicture[] = ":/help/Resources/help/about-zhcn.png";
const char kBarCodePicture[] = ":/help/Resources/help/two-dimensional barcode.png";
const char kOkStrip[] = ":/dialog/Resources/dialog/btn_confirm_dis_nor_hot_pre.png";
const char kWhiteText[] = "color:rgb(255,255,255)";

// The branding lookup's value of a key; empty keeps the built-in one.
QString branding(const char* key, bool isPath)
{
    // The flag travels as 1 or 0: callers pass true for values they use as picture files and false
    // for texts.
    return VFileIniManager::instance()->value(QString::fromLatin1(key), isPath ? 1 : 0);
}

// Replaces the label's text with the branding value of the key, made into
// rich text by the form when given; an empty value keeps the built-in text.
void applyBrandingText(QLabel* label, const char* key, QString (*form)(const QString&) = nullptr)
{
    // The value is tested before the form is applied. Running an empty value through
    // helpPageLinkHtml would give non-empty markup and replace the built-in link with a blank one.
    const QString value = branding(key, false);
    if (!value.isEmpty())
        label->setText(form ? form(value) : value);
}

// The picture of a file, or a null pixmap when the file is missing or unreadable.
QPixmap pictureOf(const QString& path)
{
    // isFile() also turns away a folder, which a plain existence test would let through.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    // A failed load leaves the pixmap null, so callers need only isNull() to cover an empty path,
    // a missing file and undecodable data alike.
    QPixmap picture;
    picture.load(path);
    return picture;
}

// Creates a label owned by the parent and gives it an object name, by which style sheets and child
// lookups can find it. Without a style the label sets no sheet of its own and takes what the
// page's sheet gives it.
QLabel* label(const char* name, const QString& text, QWidget* parent, const char* style = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    if (style)
        l->setStyleSheet(QLatin1String(style));
    return l;
}

}  // namespace

namespace MakerInfo {

QString companyName()
{
    // A free function has no tr(), so the translation context is named by hand. It must stay
    // "VAboutDialog" to match the entry in the translation files. The text is looked up at each
    // call, so a translator installed later affects only later calls.
    return QCoreApplication::translate("VAboutDialog", "Ostrevane 显示控制软件开发组");
}

QString copyrightLine()
{
    return QStringLiteral("Copyright © 2019-2026 Ostrevane. All rights reserved.");
}

QString hotline()
{
    // A number of the range set aside for fiction: no one is called by mistake.
    return QStringLiteral("+1 202-555-0147");
}

QString siteAddress()
{
    return QStringLiteral("https://www.ostrevane.com/");
}

QString publicAccount()
{
    return QStringLiteral("Ostrevane_LED");
}

QString feedbackAddress()
{
    return QStringLiteral("support@ostrevane.com");
}

}  // namespace MakerInfo

QString helpPageLinkHtml(const QString& value)
{
    // Escaping comes first because the value lands both inside a quoted attribute and in the
    // visible text. For example, a?x=1&y="2" becomes a?x=1&amp;y=&quot;2&quot;, so a quote cannot
    // end the href early.
    const QString escaped = value.toHtmlEscaped();
    // One arg() call fills both %1 places. The inserted value is not scanned again, so an address
    // holding something like %20 stays intact.
    return QStringLiteral("<a href=\"%1\"><span style=\" font-size:12pt; text-decoration: underline; "
                          "color:#6179fd;\">%1</span></a>")
        .arg(escaped);
}

// ---- about ------------------------------------------------------------------------------

VAboutPageServices& VAboutDialog::services()
{
    // Created at the first call and shared by all about pages. A function-local static is ready
    // even when another static object asks for it during start-up, as the hook group at the end of
    // the file may do.
    static VAboutPageServices s;
    return s;
}

VAboutDialog::VAboutDialog(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VAboutDialog"));
    resize(634, 429);
    // Light grey 15-pixel text ("bold" is no style-sheet property: the labels keep their weight).
    setStyleSheet(QStringLiteral("color:rgb(200,201,201);\nfont:15px '微软雅黑';"));

    m_picture = label("label", QString(), this);
    // The picture takes the full width and 331 of the page's 429 pixels, leaving 98 for the lines
    // and buttons below.
    m_picture->setFixedSize(634, 331);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(QPixmap(QString::fromLatin1(kAboutPicture)));

    auto* caption = label("label_2", tr("版本号："), this);
    QFont captionFont(QStringLiteral("微软雅黑"));
    captionFont.setBold(false);
    captionFont.setItalic(false);
    caption->setFont(captionFont);
    m_version = label("label_5", QStringLiteral("2.0.0.0"), this);
    m_update = new QPushButton(tr("检查更新"), this);
    m_update->setObjectName(QStringLiteral("pushButton"));
    m_update->setFixedSize(75, 25);
    // The button's own sheet wins over the grey 15-pixel text inherited from the page.
    m_update->setStyleSheet(QStringLiteral("color:rgb(255,255,255);\nfont:12px '微软雅黑';"));
    m_company = label("label_3", MakerInfo::companyName(), this);
    m_copyright = label("label_4", MakerInfo::copyrightLine(), this);
    m_ok = new VUILIB::VToolButton(this);
    m_ok->setObjectName(QStringLiteral("pushButton_2"));
    m_ok->setText(tr("确定"));
    m_ok->setFixedSize(60, 26);
    m_ok->setTextImage(QImage(QString::fromLatin1(kOkStrip)), {}, {});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_picture);
    auto* lower = new QGridLayout;
    lower->setContentsMargins(24, 8, 16, 14);
    lower->setHorizontalSpacing(8);
    lower->setVerticalSpacing(4);
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(6);
    versionRow->addWidget(caption);
    versionRow->addWidget(m_version);
    versionRow->addSpacing(10);
    versionRow->addWidget(m_update);
    versionRow->addStretch(1);
    lower->addLayout(versionRow, 0, 0);
    lower->addWidget(m_company, 1, 0);
    lower->addWidget(m_copyright, 2, 0);
    lower->addWidget(m_ok, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    lower->setColumnStretch(0, 1);
    layout->addLayout(lower);
    layout->addStretch(1);

    connect(m_ok, &QPushButton::clicked, this, &VAboutDialog::ok);
    connect(m_update, &QPushButton::clicked, this, &VAboutDialog::update);
    // The end of a check arrives as a bus message and is handled in customEvent(), the counterpart
    // of update().
    VMsgEngine::instance()->subscribe(this, MsgId::UpdateCheckEnded);

    // Overwrites the literal given when the label was made, so the page shows kProgramVersion.
    m_version->setText(QString::fromLatin1(kProgramVersion));

    // Only the value 1 selects the English folder; any other number falls to the Chinese one.
    const bool english = VConfiger::instance()->getInt(QStringLiteral("Language")) == 1;
    const QString localised = appDirPath() + (english ? QStringLiteral("//Language/en//Image//about.png")
                                                      : QStringLiteral("//Language/zh_cn//Image//about.png"));
    // Pictures are applied from weakest to strongest: built-in, then the language folder's, then
    // the branding one. Each replaces the former only when it really loaded, so a broken file
    // leaves the previous picture in place.
    const QPixmap localPicture = pictureOf(localised);
    if (!localPicture.isNull())
        m_picture->setPixmap(localPicture);

    applyBrandingText(m_company, "company name");
    applyBrandingText(m_copyright, "copyright");
    const QPixmap brandPicture = pictureOf(branding("about image", true));
    if (!brandPicture.isNull())
        m_picture->setPixmap(brandPicture);
}

void VAboutDialog::ok()
{
    // Ends the page with the frame dialog's Yes code as its result.
    done(VFrameDialog::Yes);
}

void VAboutDialog::update()
{
    // Taken by reference, so each click sees the hook as it is at that moment. The emptiness test
    // is needed because calling an empty std::function throws std::bad_function_call.
    const auto& check = services().checkForUpdate;
    if (!check) {
        qInfo() << "VAboutDialog: no update check is connected; the button does nothing";
        return;
    }
    // Enabled again when the updater posts the end of its check.
    m_update->setEnabled(false);
    // Called after the button is disabled. In the other order, an end message handled while the
    // check is still running inside this call would enable the button first, and the later
    // disabling would then stick.
    check();
}

void VAboutDialog::customEvent(QEvent* event)
{
    if (int(event->type()) == MsgId::UpdateCheckEnded) {
        // Not tied to a click on this page: any end-of-check message enables the button, and doing
        // so when it is already enabled changes nothing.
        m_update->setEnabled(true);
        event->accept();
        return;
    }
    // Events other than the end of a check still reach the base class.
    VDialogContentBase::customEvent(event);
}

// ---- contact ----------------------------------------------------------------------------

VContactDialog::VContactDialog(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VContactDialog"));
    resize(360, 383);

    auto* hotlineCaption = label("label", tr("服务热线："), this, kWhiteText);
    m_hotline = label("label_2", MakerInfo::hotline(), this, kWhiteText);
    auto* siteCaption = label("label_4", tr("公司网址："), this, kWhiteText);
    m_site = label("label_3", helpPageLinkHtml(MakerInfo::siteAddress()), this, kWhiteText);
    m_site->setTextFormat(Qt::RichText);
    // The link opens in the desktop's browser, http and https only.
    m_site->setOpenExternalLinks(false);
    // Replaces the label's default flags: the link can also be focused and activated from the
    // keyboard, while the text cannot be selected with the mouse.
    m_site->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only because opening external links is off. The handler receives
    // the target of the text now shown, so a branding address set later works without a new
    // connection.
    connect(m_site, &QLabel::linkActivated, this, [](const QString& link) {
        if (!OstPlatform::openWebAddress(QUrl(link)))
            qWarning() << "VContactDialog: the address could not be opened:" << link;
    });
    auto* accountCaption = label("label_6", tr("微信号   ："), this, kWhiteText);
    m_account = label("label_5", MakerInfo::publicAccount(), this, kWhiteText);
    m_barCode = label("label_barCode", QString(), this);
    m_barCode->setFixedSize(258, 258);
    m_barCode->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 16, 30, 16);
    layout->setSpacing(8);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(8);
    rows->addWidget(hotlineCaption, 0, 0);
    rows->addWidget(m_hotline, 0, 1);
    rows->addWidget(siteCaption, 1, 0);
    rows->addWidget(m_site, 1, 1);
    rows->addWidget(accountCaption, 2, 0);
    rows->addWidget(m_account, 2, 1);
    rows->setColumnStretch(1, 1);
    layout->addLayout(rows);
    layout->addWidget(m_barCode, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    QPixmap picture(QString::fromLatin1(kBarCodePicture));
    const QString brandPicturePath = branding("two-bar-code", true);
    if (!brandPicturePath.isEmpty() && QFileInfo::exists(brandPicturePath))
        picture.load(brandPicturePath);
    // The picture is fitted into the 258-pixel square without distortion: one of 516 by 258
    // becomes 258 by 129 and is centred by the label's alignment.
    m_barCode->setPixmap(
        picture.scaled(m_barCode->width(), m_barCode->height(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // Only the web address goes through the link form; the account and hotline values are set as
    // they come.
    applyBrandingText(m_site, "website", helpPageLinkHtml);
    applyBrandingText(m_account, "public account");
    applyBrandingText(m_hotline, "hotline");
}

// ---- feedback ---------------------------------------------------------------------------

VFeedback::VFeedback(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VFeedback"));
    resize(456, 137);

    auto* where = label("label", tr("<html><head/><body><p>请将您的问题发送到反馈邮箱：</p></body></html>"), this,
                        kWhiteText);
    m_address = label("label_2", helpPageLinkHtml(MakerInfo::feedbackAddress()), this);
    m_address->setTextFormat(Qt::RichText);
    // Shown as a link; clicking it opens nothing.
    m_address->setOpenExternalLinks(false);
    auto* logs = label("label_3",
                       tr("<html><head/><body><p>如果有闪退，或者异常退出，请以附件形式把日志文件发送到反馈邮箱："
                          "</p></body></html>"),
                       this, kWhiteText);
    // Without wrapping, the long sentence would set the minimum width of a page meant to be 456
    // pixels wide.
    logs->setWordWrap(true);
    m_dumpButton = new QPushButton(tr("日志文件目录"), this);
    m_dumpButton->setObjectName(QStringLiteral("pushButton"));
    m_dumpButton->setStyleSheet(QLatin1String(kWhiteText));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(6);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(where);
    addressRow->addWidget(m_address);
    addressRow->addStretch(1);
    layout->addLayout(addressRow);
    layout->addWidget(logs);
    layout->addWidget(m_dumpButton, 0, Qt::AlignLeft);
    layout->addStretch(1);

    connect(m_dumpButton, &QPushButton::clicked, this, &VFeedback::openDumpDir);

    // The branding value replaces the target and the visible text together, as both are built from
    // it.
    applyBrandingText(m_address, "e_mail", helpPageLinkHtml);
}

void VFeedback::openDumpDir()
{
    const QString folder = dumpDir();  // made when it does not exist yet
    if (!OstPlatform::openFolder(folder))
        qWarning() << "VFeedback: the dump folder could not be opened:" << folder;
}

// The hook above, in the hook ledger.
namespace {

// decltype(auto) keeps the reference that services() returns. A plain auto return type would give
// a copy of the struct, and a hook looked at or set through it would not be the one update()
// calls.
const VHookGroup kAboutPageHooks("dialogs.aboutPage", []() -> decltype(auto) { return VAboutDialog::services(); },
                                 OST_HOOK(VAboutPageServices, checkForUpdate));

}  // namespace
