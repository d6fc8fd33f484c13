#pragma once
// Toolkit widgets that add one signal or one behaviour each, and VMenu, a menu
// built from a text of entry names whose signals report the entry's name.

#include "ui/durationedit.h"

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QTableView>
#include <QTreeWidget>

#include <functional>

class VLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit VLineEdit(QWidget* parent = nullptr);

signals:
    void focusIn();
    void focusOut();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A play list entry's play time, "HH:mm:ss" with hours that go on past a day
// (a 25-hour entry reads "25:00:00"); reports a focus gained with itself.
class VPlayListTimeEdit : public VDurationEdit
{
    Q_OBJECT

public:
    VPlayListTimeEdit();

signals:
    void focusInChange(VPlayListTimeEdit* time_edit);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// Installed on the editors inside its rows: a press on an editor makes that
// editor's row current and still reaches the editor.
class VPlayListEditTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit VPlayListEditTreeWidget(QWidget* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class VTableWidget : public QTableView
{
    Q_OBJECT

public:
    explicit VTableWidget(QWidget* parent = nullptr);

signals:
    void currentItemChanged(const QModelIndex& current, const QModelIndex& previous);
    void currentRowChanged(int newRow, int oldRow);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
};

// Inside an output window the frame keeps the left-button press from the
// toolkit, so the window's own native handling owns it.
class VPlayareaFrame : public QFrame
{
    Q_OBJECT

public:
    explicit VPlayareaFrame(QWidget* parent = nullptr);

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
};

// A list whose drags are always internal moves. After a drop the owner's
// group-order function receives the row widgets from the top, so that the
// groups take their new order.
class VListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit VListWidget(QWidget* parent = nullptr);

    std::function<void(const QList<QWidget*>& rowWidgets)> groupOrderHook;

signals:
    void drop_Signal();

public slots:
    void on_drop_Signal();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class VMenu : public QMenu
{
    Q_OBJECT

public:
    // entries: names joined by "-"; "separator" (or "seperator") draws a line;
    // "name#Ctrl+C" gives the entry a shortcut.
    explicit VMenu(const QString& entries, QWidget* parent = nullptr);

    void addEntry(const QString& text);
    void setItemsEnabled(const QString& names, bool enabled);

signals:
    void clicked(const QString& name);
    void toggled(const QString& name, bool checked);

private:
    QMap<QString, QObject*> m_entries;
};
