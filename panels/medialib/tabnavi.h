#pragma once
// A tab bar with one tab per top-level group and an add button over its right
// end. Tabs are found by their text; of two tabs with one text the first wins.

#include <QWidget>

class QTabBar;
class VMediaGroup;

namespace VUILIB {
class VToolButton;
}

class VTabNaviWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VTabNaviWidget(QWidget* parent = nullptr);

    void addGroupTab(VMediaGroup* group);
    void removeTabByName(const QString& name);
    void selectTabByName(const QString& name);
    void setAddEnabled(bool enabled);
    QString tabText(int index) const;

    QTabBar* tabBar() const { return m_tabBar; }
    VUILIB::VToolButton* addButton() const { return m_addButton; }

signals:
    void currentTabChanged(int index);
    void addBtnClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int indexOfName(const QString& name) const;

    QTabBar* m_tabBar = nullptr;
    VUILIB::VToolButton* m_addButton = nullptr;
};
