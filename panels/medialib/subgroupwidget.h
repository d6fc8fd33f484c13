#pragma once
// A narrow vertical list of sub-groups with an add button and two page
// buttons. Rows are reordered by dragging; the row made current is marked
// through its row widget's "current" property.

#include <QPointer>
#include <QWidget>

class QFrame;

namespace VUILIB {
class VOrderListWidget;
class VToolButton;
}  // namespace VUILIB

class VSubGroupWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VSubGroupWidget(QWidget* parent = nullptr);

    void removeItemByName(const QString& name);
    void removeRow(int row);
    QWidget* currentItemWidget() const { return m_currentItem; }

    VUILIB::VOrderListWidget* listWidget() const { return m_list; }

signals:
    // -1 when the last row was removed.
    void currentChanged(int row);
    void addGroupClicked();
    void itemOrderChanged(int from, int to);

public slots:
    void onBtnUpClicked();
    void onBtnDownClicked();
    void onBtnAddClicked();
    void onCurrentItemChanged(int row);
    void clearItems();

private:
    static void markCurrent(QWidget* widget, bool on);

    QFrame* m_frame = nullptr;
    VUILIB::VToolButton* m_btnAdd = nullptr;
    VUILIB::VToolButton* m_btnUp = nullptr;
    VUILIB::VToolButton* m_btnDown = nullptr;
    VUILIB::VOrderListWidget* m_list = nullptr;
    QPointer<QWidget> m_currentItem;
};
