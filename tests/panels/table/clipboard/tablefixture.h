#pragma once
// A table editor's grid shown on the test's X server, with helpers to fill,
// select and read cells, and to run programs (xclip, Python) while the event
// loop keeps serving the clipboard.

#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"
#include "ui/mirrorretreat.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace TableTest {

inline QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline QString textAt(VTableView& view, int row, int column)
{
    return view.tableModel()->data(view.tableModel()->index(row, column), Qt::DisplayRole).toString();
}

inline void setText(VTableView& view, int row, int column, const QString& text)
{
    view.tableModel()->setData(view.tableModel()->index(row, column), text, Qt::DisplayRole);
}

inline void select(VTableView& view, int top, int left, int bottom, int right,
                   QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect)
{
    VTableModel* model = view.tableModel();
    view.selectionModel()->select(QItemSelection(model->index(top, left), model->index(bottom, right)), how);
}

// Runs a program to its end while this process keeps answering clipboard
// requests; returns its standard output.
inline QByteArray runServing(const QString& program, const QStringList& args, const QByteArray& input = {},
                             int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return {};
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    QDeadlineTimer deadline(20000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

// A grid as the editor shows it: armed undo history, on screen.
class GridFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<VTableView>();
        view->resize(760, 420);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->enableUndo();
    }
    void TearDown() override { view.reset(); }

    std::unique_ptr<VTableView> view;
};

}  // namespace TableTest
