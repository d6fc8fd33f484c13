#pragma once
// Office documents in the media library: a workbook (0x8000), a presentation
// (64) or a text document (8192). The office runner turns the document into
// page pictures (through the office server); the item hands the current page
// to the engine as one memory image, so the whole document is one picture
// that changes with the page. This base holds what the three kinds share:
// the record with the auto-play settings, the page index and its wrap-round,
// the 2 s page cross-fade window, the auto-play timer (running only while the
// item is in use), the opening and conversion states, saving with the kind's
// extra bytes ("excelStream") and creation by type flag.
//
// Threads: the item lives on the main thread. The office server answers on
// its own thread: the answer is handed to the main thread, where it is taken
// only while the item lives and the request is still its newest one. The
// engine asks for frames (currentImage) on its thread: the page index is
// read atomically there, and what the engine learns about a page's size is
// handed to the main thread, which updates the record and tells the users.

#include "media/corebases.h"
#include "media/office/officeclient.h"

#include <QByteArray>
#include <QDataStream>
#include <QElapsedTimer>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

class QTimer;
class QWidget;
class VOfficeMedia;
class VOfficeServer;

// The record of the office kinds: the base record, then auto play and its
// interval ("autoPlay", "timeInterval").
struct st_OfficeMediaStru final : st_MediaInfoStru
{
    bool autoPlay = false;
    int timeInterval = 10000;  // ms

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
};

// A user of an office item that shows its pages (the program's office file
// item): told the 1-based page it shows.
class VOfficePageUser
{
public:
    virtual ~VOfficePageUser() = default;
    virtual void setCurrentPage(int page) = 0;
};

// What the office items need from the layers above them; filled at start-up.
struct VOfficeMediaServices
{
    // Runs the page command for the item (previous or next); hostOnly: only
    // the host of the LAN group runs it (and forwards it to its peers).
    std::function<void(VOfficeMedia* item, bool previous, bool hostOnly)> runPrevNext;
    // Runs the command that shows the page (0-based) of the item, so that the
    // peers show it too (the program's office file items set their start page).
    std::function<void(VOfficeMedia* item, int page)> runChangePage;
    // The settings page of a presentation or text document (auto play,
    // interval, and for presentations the picture mode) in the "设置" frame;
    // on Ok it runs the kind's settings command.
    std::function<void(VOfficeMedia* item, QWidget* parent)> showOfficeSettings;
    // The page clipping dialog of a workbook in the "Excel设置" frame; on Ok it
    // runs the workbook's settings command.
    std::function<void(VOfficeMedia* item, QWidget* parent)> showExcelSettings;
};
VOfficeMediaServices& officeMediaServices();

class VOfficeMedia : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 2000;

    VOfficeMedia(int flag, const QString& resourceId, const QString& path, bool autoPlay, int intervalMs);
    ~VOfficeMedia() override;

    st_OfficeMediaStru& officeRecord() { return *m_officeRecord; }

    virtual bool openDocument();
    virtual void readExtra(QDataStream& stream);
    virtual void writeExtra(QDataStream& stream);
    // Conversion results, also called from the office server's worker thread.
    virtual bool onConvertFailed(const QString& reason);
    virtual bool onConvertDone(const QSize& pageSize);
    virtual int pageCount() const = 0;
    // The size of the document's pages as the program makes them (what its
    // 属性 page names as its resolution): the page pictures' size.
    virtual QSize documentResolution() const;
    virtual void setPage(int page);
    virtual int currentPage() const { return m_page; }
    virtual void previousPage();
    virtual void nextPage();
    virtual void showSettings(QWidget* parent) = 0;
    virtual void setShown(bool shown);
    virtual void startPageTransition();
    // Opens the document again (the library's retry on a failed item): the
    // cache serves it when it holds the pages, otherwise it is converted anew.
    virtual void retry();

    // Office items become ready only through their conversion.
    bool initialize() override;
    using VMediaItemBase::acquireCore;
    using VMediaItemBase::releaseCore;
    VEngineObject* acquireCore(VCoreMediaUser* user) override;
    void releaseCore(VCoreMediaUser* user, VEngineObject* core) override;
    void save(VDataPack node) override;
    bool memoryImageFlag() const override { return false; }

    void setAutoPlay(bool on, int intervalMs);
    bool autoPlay() const { return m_autoPlay; }
    int autoPlayInterval() const { return m_autoPlayInterval; }
    bool isAutoPlayRunning() const;

    // Tells the program's office file items that show this item which page
    // (0-based; -1 the current page) to show.
    void refreshImage(int page = -1);
    // The document changed on disk or came back.
    void onFileChanged();

    bool isConverted() const { return m_converted; }
    // Milliseconds since the page transition started, or -1 outside it.
    qint64 transitionElapsed() const;

    // The office server the item's requests go to: the program's own unless
    // another is set before the document opens (it must outlive the item).
    VOfficeServer* officeServer() const;
    void setOfficeServer(VOfficeServer* server);

protected:
    // The start-up probe leaves the init state alone: it comes from the opening.
    ProbeFn makeProbe() override;

    // A new request to the office server: the reply callback to give it. The
    // server calls it on its own thread; the answer is handed to the main
    // thread and taken there by handler, while the item lives and no newer
    // request was made since.
    using AnswerHandler = std::function<void(bool success, const QString& reason)>;
    VOfficeClient::ReplyCallback newRequest(AnswerHandler handler);
    // The disconnect callback of the newest request, handed over likewise.
    VOfficeClient::DisconnectCallback onMainThreadForRequest(std::function<void()> handler);
    // A request answered with a failure (main thread): a runner that could not
    // be started is asked for once more by itself, anything else fails the item.
    void conversionFailed(const QString& reason);
    // Hands a page size the engine's thread found to the main thread: there
    // the record takes it and the users are told, when it differs.
    void announcePageSize(QSize size);
    // Runs the action on the main thread: at once when called there, queued
    // to the application otherwise (dropped when there is no application).
    static void onMainThread(std::function<void()> action);
    // Queues the action to the main thread, also from there: an answer is
    // given under its request's lock, which the action may need itself.
    static void postToMainThread(std::function<void()> action);

    std::atomic<int> m_page{0};

private:
    void autoPlayStep();

    st_OfficeMediaStru* m_officeRecord = nullptr;
    bool m_autoPlay = false;
    int m_autoPlayInterval = 10000;
    QTimer* m_autoPlayTimer = nullptr;
    bool m_converted = false;
    QElapsedTimer m_transitionStart;
    QTimer* m_transitionTimer = nullptr;
    // The transition's start on the monotonic clock (ms), -1 outside it: read
    // by the engine's thread while the main thread starts transitions.
    std::atomic<qint64> m_transitionStartMs{-1};
    VOfficeServer* m_server = nullptr;
    // The newest request's number; answers of older ones are dropped.
    std::atomic<quint64> m_request{0};
    // A start failure was asked again already (reset by a success or a retry).
    bool m_startRetried = false;
};

// Makes the kind for the flag (64, 8192 or 0x8000), reads the extra bytes
// when there are any and starts opening the document.
VOfficeMedia* createOfficeMediaItem(const QString& resourceId, int flag, const QString& path, bool autoPlay,
                                    int intervalMs, const QByteArray& extra);
// The creator registered for the three flags: a saved "file" node.
VMediaItemBase* createOfficeMediaItemFromNode(VDataPack node);
