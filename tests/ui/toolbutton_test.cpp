// The tool button: which frame of a strip each state shows, the painter
// order, the dialog-button face and the fixed shapes of the helpers.
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using VUILIB::VToolButton;

const QColor kFrames[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

// A strip of four 10 x 10 frames in the colours above; with split, the
// right half of every frame is white.
QImage strip(bool split = false)
{
    QImage image(40, 10, QImage::Format_ARGB32);
    QPainter p(&image);
    for (int i = 0; i < 4; ++i) {
        p.fillRect(i * 10, 0, 10, 10, kFrames[i]);
        if (split)
            p.fillRect(i * 10 + 5, 0, 5, 10, Qt::white);
    }
    return image;
}

// The button painted alone on a transparent image.
QImage render(VToolButton& button)
{
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

QColor centre(VToolButton& button)
{
    return render(button).pixelColor(button.width() / 2, button.height() / 2);
}

TEST(ToolButton, StateBitsChooseTheFrame)
{
    const struct
    {
        int state;
        int frame;
    } cases[] = {
        {0, 1},
        {VToolButton::Hovered, 2},
        {VToolButton::Down, 3},
        {VToolButton::Down | VToolButton::Hovered, 3},
        {VToolButton::Disabled | VToolButton::Down | VToolButton::Hovered, 0},
        {VToolButton::Checked | VToolButton::Focus, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VToolButton::frameIndex(c.state), c.frame) << c.state;
}

TEST(ToolButton, PaintsTheFrameOfItsState)
{
    VToolButton button;
    button.resize(20, 20);
    EXPECT_EQ(render(button).pixelColor(10, 10).alpha(), 0);  // no painter: nothing drawn

    button.setImage(strip());
    EXPECT_EQ(centre(button), kFrames[1]);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.state() & VToolButton::Hovered, VToolButton::Hovered);
    EXPECT_EQ(centre(button), kFrames[2]);
    button.setDown(true);
    EXPECT_EQ(centre(button), kFrames[3]);
    button.setEnabled(false);
    EXPECT_EQ(centre(button), kFrames[0]);
    button.setEnabled(true);
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(centre(button), kFrames[1]);

    // One strip: checked looks like unchecked. Two strips: the checked one takes over.
    button.setCheckable(true);
    button.setChecked(true);
    EXPECT_EQ(centre(button), kFrames[1]);
    QImage other = strip();
    other.invertPixels(QImage::InvertRgb);
    VToolButton twoStrips;
    twoStrips.resize(20, 20);
    twoStrips.setImage(strip(), other);
    EXPECT_TRUE(twoStrips.isCheckable());
    EXPECT_EQ(centre(twoStrips), kFrames[1]);
    twoStrips.toggle();
    EXPECT_EQ(centre(twoStrips).rgb(), QColor(255, 0, 255).rgb());  // inverted green
}

TEST(ToolButton, ModifierFirstThenMain)
{
    VToolButton button;
    button.resize(20, 20);
    button.setPainterModify([](QPainter& p, int) { p.fillRect(p.viewport(), Qt::red); });
    button.setPainter([](QPainter& p, int) { p.fillRect(0, 0, 10, 20, Qt::blue); });
    const QImage image = render(button);
    EXPECT_EQ(image.pixelColor(5, 10), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(15, 10), QColor(Qt::red));
}

TEST(ToolButton, MenuButtonDrawsItsFrameTwice)
{
    VToolButton button;
    button.resize(40, 10);
    button.setMenuButton(strip(true));
    const QImage image = render(button);
    EXPECT_EQ(image.pixelColor(5, 5), kFrames[1]);
    EXPECT_EQ(image.pixelColor(25, 5), kFrames[1]);  // the copy moved 10 pixels right
    EXPECT_EQ(image.pixelColor(35, 5), QColor(Qt::white));
}

TEST(ToolButton, DialogButtonFace)
{
    const struct
    {
        int state;
        bool major;
        const char* colour;
    } cases[] = {
        {0, true, "#378ffc"},
        {VToolButton::Focus, false, "#2687fe"},
        {VToolButton::Down, false, "#2687fe"},
        {VToolButton::Hovered, false, "#378ffc"},
        {0, false, "#4e4e50"},
    };
    for (const auto& c : cases) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        VToolButton::paintDlgButton(p, c.state, QRectF(0, 0, 20, 20), c.major);
        p.end();
        EXPECT_EQ(image.pixelColor(10, 10).name(), QString::fromLatin1(c.colour)) << c.state;
    }
}

TEST(ToolButton, HelperRectangles)
{
    EXPECT_EQ(VToolButton::subRect(QRectF(7, 3, 10, 6), 2), QRectF(5, 0, 2.5, 6));
    EXPECT_EQ(VToolButton::subRectNine(QRectF(0, 0, 100, 50), 10, 5, 2, 3), QRectF(10, 45, 80, 5));
    EXPECT_EQ(VToolButton::subRectNine(QRectF(0, 0, 100, 50), 10, 5, 3, 1), QRectF(90, 0, 10, 5));

    // Nine-slice keeps the corners unscaled.
    QImage source(30, 30, QImage::Format_ARGB32);
    source.fill(Qt::green);
    QPainter sp(&source);
    sp.fillRect(0, 0, 5, 5, Qt::red);
    sp.end();
    QImage wideStrip(120, 30, QImage::Format_ARGB32);
    QPainter wp(&wideStrip);
    for (int i = 0; i < 4; ++i)
        wp.drawImage(i * 30, 0, source);
    wp.end();
    QImage target(100, 60, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    QPainter tp(&target);
    VToolButton::paintIcon9(tp, 0, QRectF(0, 0, 100, 60), wideStrip, 5, 5);
    tp.end();
    EXPECT_EQ(target.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(7, 7), QColor(Qt::green));
}

TEST(ToolButton, DefaultCheckBoxStripsLoad)
{
    VUILIB::init();
    VToolButton box;
    box.resize(80, 20);
    box.setText(QStringLiteral("Loop"));
    box.setCheckBoxD();
    EXPECT_TRUE(box.isCheckable());
    EXPECT_GT(render(box).pixelColor(8, 10).alpha(), 0);  // the strip's box is drawn at the left
}

TEST(ToolButton, ImagesByPathFollowTheFileButResourcesLoadOnce)
{
    // A picture file on disk is read by every button that names it, so a
    // changed file shows; a picture of the program's resources looks the same
    // on every button and a missing one stays blank.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("strip.png"));
    QImage inverted = strip();
    inverted.invertPixels(QImage::InvertRgb);
    VUILIB::init();
    const QString resource = QStringLiteral(":/settingPanel/Resources/settingPanel/btn_check_dis_nor_hot_pre.png");
    const QImage resourceImage(resource);
    ASSERT_FALSE(resourceImage.isNull());

    const struct
    {
        QImage onDisk;       // written before the button is made
        QColor centre;       // the centre of the button in its normal state
    } files[] = {
        {strip(), kFrames[1]},
        {inverted, QColor(255, 0, 255)},  // inverted green
        {strip(true), QColor(Qt::white)},  // the right half of every frame
    };
    for (const auto& c : files) {
        ASSERT_TRUE(c.onDisk.save(file, "PNG"));
        for (bool twoStrips : {false, true}) {
            VToolButton button;
            button.resize(20, 20);
            if (twoStrips)
                button.setImage(file, file);
            else
                button.setImage(file);
            EXPECT_EQ(centre(button).rgb(), c.centre.rgb()) << "two strips: " << twoStrips;
        }
        VToolButton plain;
        plain.resize(20, 20);
        plain.setImage1(file);
        EXPECT_EQ(render(plain).pixelColor(2, 10).rgb(), c.onDisk.pixelColor(0, 5).rgb());
    }

    QImage first;
    for (int i = 0; i < 2; ++i) {
        VToolButton button;
        button.resize(resourceImage.width() / 4, resourceImage.height());
        button.setImage(resource);
        const QImage drawn = render(button);
        if (i == 0)
            first = drawn;
        else
            EXPECT_EQ(drawn, first);
    }
    VToolButton missing;
    missing.resize(20, 20);
    missing.setImage(QStringLiteral(":/no/such/picture.png"));
    EXPECT_EQ(render(missing).pixelColor(10, 10).alpha(), 0);
}

}  // namespace
