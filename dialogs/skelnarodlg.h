#pragma once
// The page that adds a network video source to the library as an "NDI网络屏幕":
// while it is open, its discovery thread asks the network video layer
// (netvideo::runtime()) for the sources on the LAN, and the page lists each
// one's address and name. On Ok the library panel reads the chosen source into
// an st_NDIConnectDataStru (getParam) and adds it when it has a name. Where
// nothing is found (no DNS-SD daemon on the LAN), an address typed under the
// list stands for the source: its name and address are then that address.

#include "ui/dialogcontentbase.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>

class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QTableWidget;

namespace netvideo {
class Finder;
}

// Asks the network video layer for the sources on the network until it is
// destroyed; the runtime is opened by the constructor, which starts the
// thread only when a finder could be made.
class ConnectThread : public QThread
{
    Q_OBJECT
public:
    explicit ConnectThread(QObject* parent = nullptr);
    // Stops the loop (noticed within one wait of 400 ms), joins the thread and
    // destroys the finder.
    ~ConnectThread() override;

    // The sources of the last non-empty result, each entry the address, then the name.
    QList<QStringList> sources() const;

signals:
    // After each change that leaves at least one source.
    void ConnectReady();

protected:
    void run() override;

private:
    netvideo::Finder* m_finder = nullptr;
    std::atomic<bool> m_stop{false};
    mutable QMutex m_mutex;
    QList<QStringList> m_sources;
};

class SkelnaroDlg : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit SkelnaroDlg(QWidget* parent = nullptr);
    ~SkelnaroDlg() override;

    QLineEdit* nameEdit() const { return m_lineEdit; }
    QLineEdit* addressEdit() const { return m_addressEdit; }
    QTableWidget* table() const { return m_table; }
    QLabel* movieLabel() const { return m_movieLabel; }
    ConnectThread* connectThread() const { return m_thread; }

public slots:
    // Rebuilds the table from the discovery thread's list (any selection is lost).
    void ShowConnect();
    void getDialogSize(int& width, int& height) override;
    // Fills an st_NDIConnectDataStru: the shown name (the translated
    // "NDI网络屏幕" when blank), and the selected row's address and name, or,
    // with no row selected, the typed address as both.
    void getParam(void* record) override;
    // Refuses a typed address that is not "host:port" (with no row selected).
    bool onOk() override;

private:
    QString typedAddress() const;

    QLineEdit* m_lineEdit = nullptr;
    QPushButton* m_refreshBtn = nullptr;
    QLabel* m_movieLabel = nullptr;
    QMovie* m_movie = nullptr;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    ConnectThread* m_thread = nullptr;
};
