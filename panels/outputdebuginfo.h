#pragma once
// The output debug window: a developer's view of the engine media files the
// programs use, one column per file with its name, the addresses of the engine
// file and of its engine program, and the engine's status text for the file,
// read twice a second. It reads the program model and changes nothing.

#include <QDialog>
#include <QMap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QTextEdit;
class QTimer;
struct VEngineObject;

// One column: the engine file it shows, held with one reference.
class VDebugInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VDebugInfoWidget(QWidget* parent = nullptr);
    ~VDebugInfoWidget() override;

    // Takes a reference to the file and starts reading its status every 500 ms;
    // does nothing without a file.
    void setSource(const QString& name, VEngineObject* file, const QString& programText);
    VEngineObject* file() const { return m_file; }

    QLabel* label_name = nullptr;
    QLabel* label_id = nullptr;
    QLabel* label_source = nullptr;
    QTextEdit* textEdit = nullptr;

public slots:
    // Shows the engine's current status text of the file.
    void getData();

private:
    VEngineObject* m_file = nullptr;
    QTimer* m_timer = nullptr;
};

class VOutPutDebugInfo : public QDialog
{
    Q_OBJECT
public:
    explicit VOutPutDebugInfo(QWidget* parent = nullptr);
    ~VOutPutDebugInfo() override;

    // Rebuilds the columns, then shows the window.
    void showRefreshed();
    // The columns in row order.
    QList<VDebugInfoWidget*> columns() const;
    // The column of an engine file, or null.
    VDebugInfoWidget* columnOf(VEngineObject* file) const { return m_columns.value(file); }

public slots:
    // One column per engine file the programs use, in program and file-item order.
    void Refresh();

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void closeColumns();

    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_row = nullptr;
    QMap<VEngineObject*, VDebugInfoWidget*> m_columns;
};
