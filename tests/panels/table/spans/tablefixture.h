#pragma once
// A table grid shown in a window of its own, in the program's look, for the
// tests of the grid's rows, columns, merged areas, headers and delegate.

#include "core/invoker.h"
#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"
#include "ui/programlook.h"

#include <QApplication>
#include <QBrush>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFont>
#include <QItemSelectionModel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace TableTest {

inline QString screenshotPath(const char* name)
{
    return QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name);
}

// Runs the events until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// The whole table in its byte form: cells, counts, sizes, colours and areas.
inline QByteArray stateOf(const VTableView& view)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    view.writeTo(out);
    return bytes;
}

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sheet = qApp->styleSheet();
        m_palette = QApplication::palette();
        m_style = QApplication::style()->objectName();
        // The editor deselects its text through the main-thread invoker,
        // which the program enables at start-up.
        m_invokerWasEnabled = InvokerHelper::instance()->isEnabled();
        InvokerHelper::instance()->enable();
        installProgramLook(qApp);
        view = std::make_unique<VTableView>();
        view->resize(760, 420);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void TearDown() override
    {
        view.reset();
        if (!m_invokerWasEnabled)
            InvokerHelper::instance()->disable();
        qApp->setStyleSheet(m_sheet);
        QApplication::setPalette(m_palette);
        if (QStyle* previous = QStyleFactory::create(m_style))
            QApplication::setStyle(previous);
    }

    VTableModel* model() const { return view->tableModel(); }
    QModelIndex cell(int row, int column) const { return model()->index(row, column); }
    void setText(int row, int column, const QString& text) { model()->setData(cell(row, column), text, Qt::EditRole); }
    QString text(int row, int column) const { return cell(row, column).data(Qt::DisplayRole).toString(); }
    bool stored(int row, int column) const { return model()->cells().contains(cell(row, column)); }

    // Selects the cells from (top, left) to (bottom, right).
    void select(int top, int left, int bottom, int right)
    {
        view->selectionModel()->select(QItemSelection(cell(top, left), cell(bottom, right)),
                                       QItemSelectionModel::ClearAndSelect);
    }

    std::unique_ptr<VTableView> view;

private:
    QString m_sheet;
    QPalette m_palette;
    QString m_style;
    bool m_invokerWasEnabled = false;
};

}  // namespace TableTest
