#pragma once
// What the table editor and table item tests share: the program's start-up
// wiring once per process, table data made through a real editor form, and
// a fixture with a shown window and a LAN link that records what it is given.

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "panels/table/tableform.h"
#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"
#include "tests/ui/guitestkit.h"
#include "tests/recordinglink.h"
#include "floorregistrations.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace TableTest {

inline QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The start-up wiring of the program (every layer's hooks), once per process.
class StartUp final : public ::testing::Environment
{
public:
    void SetUp() override { installLinkedFloors(); }
};
inline const auto* const g_startUp = ::testing::AddGlobalTestEnvironment(new StartUp);

// Table data that shows which way is up: "TOP" in white on red in the top-left
// cell, "BOTTOM" on blue in the bottom-right one, a green cell in the middle
// of the top row; rows and columns as given.
inline QByteArray asymmetricTable(int rows = 4, int columns = 3)
{
    VTableForm form(QByteArray(), nullptr);
    VTableView* view = form.tableView();
    view->setRowCount(rows);
    view->setColumnCount(columns);
    VTableModel* model = view->tableModel();
    auto cell = [&](int r, int c, const QString& text, QColor back) {
        const QModelIndex index = model->index(r, c);
        model->setData(index, text, Qt::EditRole);
        model->setData(index, QBrush(back, Qt::SolidPattern), Qt::BackgroundRole);
        QFont font = VTableModel::defaultFont();
        font.setPixelSize(18);
        font.setBold(true);
        model->setData(index, font, Qt::FontRole);
    };
    cell(0, 0, QStringLiteral("TOP"), QColor(200, 30, 30));
    cell(0, columns / 2, QString(), QColor(30, 170, 60));
    cell(rows - 1, columns - 1, QStringLiteral("BOTTOM"), QColor(30, 60, 200));
    return form.saveData();
}

class TableFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        ASSERT_TRUE(folder.isValid());
        VCMD::VCommandManager::instance()->setLanLink(&link);
        window.resize(1100, 720);
        window.setStyleSheet(QStringLiteral("background-color:#202022;"));
        window.show();
    }
    void TearDown() override
    {
        VTableForm::setFileChooser(nullptr);
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        QCoreApplication::sendPostedEvents();
    }

    // Selects the cells (in the order given) with the first one current.
    static void select(VTableView* view, const QList<QPoint>& cells)
    {
        QItemSelectionModel* selection = view->selectionModel();
        selection->clearSelection();
        for (const QPoint& c : cells)
            selection->select(view->model()->index(c.y(), c.x()), QItemSelectionModel::Select);
        selection->setCurrentIndex(view->model()->index(cells.first().y(), cells.first().x()),
                                   QItemSelectionModel::NoUpdate);
    }

    QTemporaryDir folder;
    RecordingLink link;
    QWidget window;
};

}  // namespace TableTest
