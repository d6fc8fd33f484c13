#pragma once
// A prize-draw item over a folder of participant pictures made at test time,
// and the settings page over it, shown on the test X server.

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/lottery/lotterymediaitem.h"
#include "panels/lottery/lotterymodels.h"
#include "panels/lottery/lotterywidget.h"
#include "tests/ui/guitestkit.h"
#include "ui/uilib/toolbutton.h"
#include "tests/recordinglink.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace LotteryTest {

inline QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Waits for the condition with a generous deadline, serving events meanwhile.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// A picture that shows which way is up: a dark band on top, a light one
// below, and the name written across.
inline QImage personPicture(const QString& name, QSize size, QColor top)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor("#d8d8d8"));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), size.height() / 3), top);
    QFont font;
    font.setPixelSize(size.height() / 5);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, size.height() / 3, size.width(), size.height() * 2 / 3), Qt::AlignCenter, name);
    return image;
}

// Answers every message box that comes up while it lives with its title-bar
// close button, and counts them.
class TipCloser
{
public:
    TipCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            VTipDlg* box = qobject_cast<VTipDlg*>(modal);
            if (!box && modal)
                box = modal->findChild<VTipDlg*>();
            QAbstractButton* close = box && box->isVisible() ? UiTest::closeButton(box) : nullptr;
            if (!close)
                return;
            ++closed;
            close->click();
        });
        m_timer.start(20);
    }
    int closed = 0;

private:
    QTimer m_timer;
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        m_language = VConfiger::instance()->getInt(QStringLiteral("Language"));
        VConfiger::instance()->setValue(QStringLiteral("Language"), 0);
        ASSERT_TRUE(folder.isValid());
        VCMD::VCommandManager::instance()->setLanLink(&link);
        window.resize(1100, 700);
        window.setStyleSheet(QStringLiteral("background-color:#202022;"));
        window.show();
    }
    void TearDown() override
    {
        delete page.data();
        item.reset();
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        VConfiger::instance()->setValue(QStringLiteral("Language"), m_language);
        QCoreApplication::sendPostedEvents();
    }

    // A folder below the case's folder holding one picture per file name.
    QString pictures(const QString& sub, const QStringList& fileNames)
    {
        const QString path = folder.filePath(sub);
        QDir().mkpath(path);
        const QColor tops[] = {QColor("#c0392b"), QColor("#2471a3"), QColor("#1e8449"), QColor("#7d3c98")};
        int i = 0;
        for (const QString& name : fileNames) {
            const QSize size = i % 2 ? QSize(120, 160) : QSize(200, 100);
            EXPECT_TRUE(personPicture(name.section('.', 0, 0), size, tops[i % 4]).save(path + '/' + name))
                << name.toStdString();
            ++i;
        }
        return path;
    }

    // A draw over the folder's files with the prizes.
    VLotteryMediaItem* makeItem(const QString& personFolder, const QStringList& files,
                                const QVector<st_LotteryPrizeStru>& prizes)
    {
        st_LotterySettingStru settings;
        settings.name = u("年会抽奖");
        settings.personFolder = personFolder;
        settings.loadPersons(files);
        settings.prizes = prizes;
        item = std::make_unique<VLotteryMediaItem>(VSafeObjectRegistry::createGuid(), settings);
        item->applySettings(settings);
        item->reset();
        return item.get();
    }

    // Records count winners of the prize on the item, as finished draws do.
    void drawWinners(const QString& prize, int count)
    {
        item->changeAward(prize);
        for (int i = 0; i < count; ++i) {
            const QStringList pool = item->pool();
            ASSERT_FALSE(pool.isEmpty());
            item->finishOnce(pool.first());
        }
    }

    // The page over the item's summary, shown in the window.
    VLotteryWidget* openPage()
    {
        page = new VLotteryWidget(item.get(), item->prizeSummary(true), &window);
        page->move(20, 20);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return page;
    }

    QTableView* awardTable() const { return page->findChild<QTableView*>(QStringLiteral("awardTable")); }
    QTableView* personTable() const { return page->findChild<QTableView*>(QStringLiteral("personTable")); }
    QAbstractItemModel* prizes() const { return awardTable()->model(); }
    QString cell(QTableView* table, int row, int column) const
    {
        return table->model()->index(row, column).data().toString();
    }
    void showPrizes() { page->findChild<VUILIB::VToolButton*>(QStringLiteral("award"))->click(); }

    // The editor the table opens on the cell.
    template <class Editor>
    Editor* openEditor(int row, int column)
    {
        QTableView* table = awardTable();
        const QModelIndex index = table->model()->index(row, column);
        table->setCurrentIndex(index);
        table->edit(index);
        Editor* editor = nullptr;
        waitUntil([&] { return (editor = table->viewport()->findChild<Editor*>()) != nullptr; });
        return editor;
    }
    // Commits the editor with the Return key, as the operator does, and waits until it is gone.
    bool commit(QWidget* editor)
    {
        QPointer<QWidget> alive = editor;
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_Return);
        return waitUntil([&] { return !alive || !alive->isVisible(); });
    }
    // The delete button in the row's last cell.
    VUILIB::VToolButton* deleteButton(int row) const
    {
        QWidget* cellWidget = awardTable()->indexWidget(prizes()->index(row, 3));
        return cellWidget ? cellWidget->findChild<VUILIB::VToolButton*>() : nullptr;
    }

    QTemporaryDir folder;
    QWidget window;
    std::unique_ptr<VLotteryMediaItem> item;
    QPointer<VLotteryWidget> page;
    RecordingLink link;

private:
    int m_language = 0;
};

}  // namespace LotteryTest
