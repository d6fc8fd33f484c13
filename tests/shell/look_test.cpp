// The program's look on the test X server: Qt's own dialogs (file, colour,
// message box), an effect panel and the scheduled-task window under the
// program's style, palette and Qt translations as the program installs them.
// Each surface is grabbed, saved into the build folder, and its text or
// indicators are measured against the background they sit on: white text on
// a white list, or a mark the colour of its face, fails.

#include "ui/guitestkit.h"

#include "core/configer.h"
#include "panels/effects/effectpanelbase.h"
#include "shell/scheduler/scheduledmanager.h"
#include "shell/scheduler/scheduledtaskwidget.h"
#include "ui/programlook.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance, 0 (black) to 1 (white).
double luminance(QRgb rgb)
{
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most common colour of a picture (its background) and the colour that
// stands out most against it (its text or mark).
struct Ink
{
    QRgb background = 0;
    QRgb ink = 0;
    double ratio = 1;
};

Ink inkOf(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xffffff];
    Ink found;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            found.background = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(it.key(), found.background);
        if (ratio > found.ratio) {
            found.ratio = ratio;
            found.ink = it.key();
        }
    }
    return found;
}

QImage shoot(QWidget* widget, const char* file)
{
    const QImage shot = widget->grab().toImage();
    shot.save(UiTest::screenshotPath(file));
    return shot;
}

// Dark enough to be the program's background, not a light default face.
constexpr double kDarkest = 0.12;
// Readable text (the usual figure for body text).
constexpr double kReadable = 4.5;
// A mark or icon that can be told from its face.
constexpr double kVisible = 3.0;

::testing::AssertionResult readable(const QImage& shot, double wanted = kReadable)
{
    const Ink ink = inkOf(shot);
    if (luminance(ink.background) < kDarkest && ink.ratio >= wanted)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "background " << QColor(ink.background).name().toStdString()
                                         << " ink " << QColor(ink.ink).name().toStdString() << " contrast " << ink.ratio;
}

// The program's look and its Qt translations installed for a case; the
// application's style, palette, style sheet and translators as they were
// afterwards.
class ProgramLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_before = qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
        m_look = std::make_unique<UiTest::ProgramLookScope>();
        m_installed = installTranslationFiles(qApp, {QStringLiteral(OST_TRANSLATIONS_DIR "/qt_zh_CN.qm")});
    }
    void TearDown() override
    {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (m_before.contains(translator))
                continue;
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        m_look.reset();
    }

    int m_installed = 0;

private:
    std::unique_ptr<UiTest::ProgramLookScope> m_look;
    QList<QTranslator*> m_before;
};

}  // namespace

TEST_F(ProgramLook, TheFileDialogIsDarkReadableAndSpeaksChinese)
{
    ASSERT_EQ(m_installed, 1) << "the build ships qt_zh_CN.qm with its companions beside the program";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"开场.orv", "show-b.orv", "show-c.orv"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QFileDialog dialog(nullptr, QStringLiteral("打开工程"), dir.path(), QStringLiteral("工程文件 (*.orv)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(760, 480);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The detail view or the list view, whichever the dialog shows.
    QAbstractItemView* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->isVisible())
        view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()), 3, 20000);
    shoot(&dialog, "look_filedialog.png");

    EXPECT_TRUE(readable(view->viewport()->grab().toImage()));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Open)->text().startsWith(QStringLiteral("打开")))
        << buttons->button(QDialogButtonBox::Open)->text().toStdString();
    EXPECT_TRUE(readable(buttons->button(QDialogButtonBox::Cancel)->grab().toImage()));
    auto* fileType = dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    ASSERT_NE(fileType, nullptr);
    EXPECT_TRUE(readable(fileType->grab().toImage()));
}

TEST_F(ProgramLook, TheColourDialogAndMessageBoxAreDarkAndReadable)
{
    QColorDialog colours(QColor(40, 160, 90));
    colours.setOption(QColorDialog::DontUseNativeDialog);
    colours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&colours));
    const QImage shot = shoot(&colours, "look_colordialog.png");
    EXPECT_LT(luminance(inkOf(shot).background), kDarkest);
    int labels = 0;
    for (QLabel* label : colours.findChildren<QLabel*>()) {
        if (label->text().trimmed().isEmpty() || !label->isVisible() || !label->pixmap(Qt::ReturnByValue).isNull())
            continue;
        ++labels;
        EXPECT_TRUE(readable(label->grab().toImage())) << label->text().toStdString() << " " << label->width() << "x"
                                                       << label->height();
    }
    EXPECT_GE(labels, 6);  // hue, saturation, value, red, green, blue ...
    auto* buttons = colours.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    QMessageBox box(QMessageBox::Question, QStringLiteral("Ostrevane"), QStringLiteral("是否保存当前工程？"),
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    shoot(&box, "look_messagebox.png");
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")))
        << box.button(QMessageBox::Yes)->text().toStdString();
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(readable(text->grab().toImage()));
    EXPECT_TRUE(readable(box.button(QMessageBox::No)->grab().toImage()));
}

TEST_F(ProgramLook, AnEffectPanelShowsItsHeaderIconsAndRadioStates)
{
    constexpr int kClip = 26;
    QWidget host;
    host.resize(420, 320);
    auto* panel = new VEffectPanelBase(kClip, &host);
    panel->setEffectName(QStringLiteral("裁剪"));
    panel->resize(420, 320);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_NE(panel->body(), nullptr);
    shoot(&host, "look_effectpanel.png");

    for (QWidget* icon : {static_cast<QWidget*>(panel->foldButton()), static_cast<QWidget*>(panel->restoreButton()),
                          static_cast<QWidget*>(panel->deleteButton())}) {
        const QImage shot = icon->grab().toImage();
        EXPECT_TRUE(readable(shot, kVisible)) << icon->objectName().toStdString();
    }
    EXPECT_TRUE(readable(panel->nameLabel()->grab().toImage()));

    auto* rate = panel->findChild<QRadioButton*>(QStringLiteral("radio_Rate"));
    auto* pixel = panel->findChild<QRadioButton*>(QStringLiteral("radio_Pixel"));
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(pixel, nullptr);
    rate->setChecked(true);
    QCoreApplication::processEvents();
    // The indicator sits at the left end: lit in the accent colour when
    // checked, a light ring on the dark face when not.
    const auto indicator = [](QRadioButton* button) {
        return button->grab().toImage().copy(0, 0, 20, button->height());
    };
    const auto accentPixels = [](const QImage& picture) {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                n += c.blue() > 200 && c.red() < 90 && c.green() > 100 && c.green() < 170;
            }
        return n;
    };
    const QImage on = indicator(rate), off = indicator(pixel);
    EXPECT_GT(accentPixels(on), 40);
    EXPECT_EQ(accentPixels(off), 0);
    EXPECT_TRUE(readable(off, kVisible));
    EXPECT_TRUE(readable(rate->grab().toImage()));
}

TEST_F(ProgramLook, TheScheduledTaskWindowIsDarkWithReadableHeaders)
{
    VConfiger::instance()->setValue(QStringLiteral("OstrevaneDeviceRole"), 0);
    auto manager = std::make_unique<VScheduledManager>();
    auto window = std::make_unique<VScheduledTaskWidget>(manager.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage shot = shoot(window.get(), "look_taskwindow.png");
    EXPECT_LT(luminance(inkOf(shot).background), kDarkest);
    EXPECT_TRUE(readable(window->tableView()->horizontalHeader()->grab().toImage()));
    EXPECT_TRUE(readable(window->tableView()->viewport()->grab().toImage(), 1.0));
    for (QPushButton* button : window->findChildren<QPushButton*>())
        EXPECT_TRUE(readable(button->grab().toImage())) << button->objectName().toStdString();
    window.reset();
    manager.reset();
}

// A hint in an empty field is dimmer than a typed value, so an empty field
// never reads as filled; both stay readable on the field.
TEST_F(ProgramLook, APlaceholderIsDimmerThanTypedText)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* hinted = new QLineEdit;
    hinted->setPlaceholderText(QStringLiteral("请输入备机IP地址..."));
    auto* typed = new QLineEdit(QStringLiteral("请输入备机IP地址..."));
    layout->addWidget(hinted);
    layout->addWidget(typed);
    page.resize(320, 90);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    shoot(&page, "look_placeholder.png");
    // A palette set again later (a style sheet applied anew) keeps the hint dim.
    hinted->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #2687fe; }"));
    QApplication::processEvents();
    const Ink hint = inkOf(hinted->grab().toImage());
    const Ink value = inkOf(typed->grab().toImage());
    EXPECT_TRUE(readable(typed->grab().toImage()));
    EXPECT_GE(hint.ratio, kVisible) << QColor(hint.ink).name().toStdString();
    EXPECT_LT(luminance(hint.ink), luminance(value.ink) * 0.6)
        << "hint " << QColor(hint.ink).name().toStdString() << " typed " << QColor(value.ink).name().toStdString();
}
