// The media file transfer between a master and a backup over loopback
// sockets: the backup's receiving end and the master's sending end of this
// process talk through real connections on 127.0.0.1 (the command channel
// proves the link secret), and a second process plays a master killed half
// way through a file.

#include "transfertest.h"

#include "core/configer.h"
#include "core/invoker.h"
#include "media/coremedia.h"
#include "media/mediagroup.h"
#include "media/mediainfo.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "network/lanhandshake.h"
#include "network/transfermanager.h"
#include "network/transferreceiver.h"
#include "network/transfersender.h"
#include "platform/descriptors.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using TransferTest::sameContent;
using TransferTest::writeRandomFile;

namespace {

const QString kSecret = QStringLiteral("transfer secret 7f03");
constexpr int kWaitMs = 60000;

bool isLoopback(const QHostAddress& address)
{
    return address.isLoopback();
}

// ---- the wire ------------------------------------------------------------------------

TEST(TransferWire, APackageWithoutPayloadIs24BytesAndReadsFromAStreamInAnyPieces)
{
    st_TransferPackageStru empty;
    empty.command = OSTREVANE_TRANSFER_PROGRESS;
    const QByteArray raw = TransferWire::frameForSender(empty);
    ASSERT_EQ(raw.size(), 24);
    EXPECT_EQ(qFromBigEndian<quint32>(raw.constData() + 20), 0xFFFFFFFFu);

    st_TransferPackageStru progress;
    progress.command = OSTREVANE_TRANSFER_PROGRESS;
    progress.payload = "42";
    st_TransferPackageStru finished;
    finished.command = OSTREVANE_TRANSFER_FINISHED;
    finished.payload = "1";
    const QByteArray stream = TransferWire::frameForSender(progress) + TransferWire::frameForSender(finished) + raw;

    // Byte by byte, and all at once: the same three packages in order.
    for (int piece : {1, 7, int(stream.size())}) {
        TransferWire::Reader reader(TransferWire::Reader::Raw);
        QList<st_TransferPackageStru> read;
        for (int at = 0; at < stream.size(); at += piece) {
            reader.append(stream.mid(at, piece));
            st_TransferPackageStru p;
            while (reader.next(p) == TransferWire::Reader::Package)
                read.append(p);
        }
        ASSERT_EQ(read.size(), 3) << "pieces of " << piece;
        EXPECT_EQ(read[0].payload, "42");
        EXPECT_EQ(read[1].command, OSTREVANE_TRANSFER_FINISHED);
        EXPECT_EQ(read[1].length, 1);
        EXPECT_TRUE(read[2].payload.isEmpty());
    }

    // Lines the other way: two requests in one arrival, the second split.
    st_TransferPackageStru query;
    query.command = OSTREVANE_QUERY_MEDIAFILES;
    st_TransferFileStru item{QStringLiteral("id"), QString(), QStringLiteral("/m/a.mp4"), 5};
    st_TransferPackageStru start;
    start.command = OSTREVANE_REQUEST_FILETRANSFER_START;
    start.payload = TransferWire::encodeFileItem(item).toBase64();
    const QByteArray lines = TransferWire::frameForReceiver(query) + TransferWire::frameForReceiver(start);
    TransferWire::Reader reader(TransferWire::Reader::Lines);
    reader.append(lines.left(lines.size() - 3));
    st_TransferPackageStru p;
    ASSERT_EQ(reader.next(p), TransferWire::Reader::Package);
    EXPECT_EQ(p.command, OSTREVANE_QUERY_MEDIAFILES);
    EXPECT_EQ(reader.next(p), TransferWire::Reader::NeedMore);
    reader.append(lines.right(3));
    ASSERT_EQ(reader.next(p), TransferWire::Reader::Package);
    st_TransferFileStru back;
    ASSERT_TRUE(TransferWire::decodeFileItem(QByteArray::fromBase64(p.payload), back));
    EXPECT_EQ(back.targetPath, item.targetPath);
    EXPECT_EQ(back.size, 5);
}

TEST(TransferWire, OversizedOrBrokenPackagesStopTheStream)
{
    QByteArray huge = TransferWire::frameForSender(st_TransferPackageStru());
    qToBigEndian<quint32>(quint32(TransferWire::kMaxPayload + 1), huge.data() + 20);
    TransferWire::Reader raw(TransferWire::Reader::Raw);
    raw.append(huge);
    st_TransferPackageStru p;
    EXPECT_EQ(raw.next(p), TransferWire::Reader::Broken);
    EXPECT_EQ(raw.buffered(), 0);

    TransferWire::Reader lines(TransferWire::Reader::Lines);
    lines.append("not base64 at all!\n");
    EXPECT_EQ(lines.next(p), TransferWire::Reader::Broken);

    // A file list whose count promises more than it holds reads as no list.
    QByteArray list = TransferWire::encodeFileList({st_TransferFileStru{"a", "", "/m/a", 1}});
    qToBigEndian<quint32>(1000000u, list.data());
    QList<st_TransferFileStru> items;
    EXPECT_FALSE(TransferWire::decodeFileList(list, items));
    EXPECT_TRUE(items.isEmpty());
}

// ---- the target check ----------------------------------------------------------------

TEST(TransferTarget, OnlyPlainPathsInsideTheMediaFoldersAreWritable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString media = dir.filePath("media");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(media + "/sub") && QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, media + "/linked"));
    ASSERT_TRUE(QFile::link(outside + "/x.mp4", media + "/linkedfile.mp4"));
    const QStringList folders{media};

    struct Case
    {
        QString target;
        bool ok;
    } cases[] = {
        {media + "/a.mp4", true},
        {media + "/sub/b.mp4", true},
        {media + "/new/folder/c.mp4", true},
        {outside + "/a.mp4", false},
        {media + "/../outside/a.mp4", false},
        {media + "/sub/./b.mp4", false},
        {"relative/a.mp4", false},
        {media + "/linked/a.mp4", false},
        {media + "/linkedfile.mp4", false},
        {media + "/sub", false},
        {media + "x/a.mp4", false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        QString reason;
        EXPECT_EQ(VReceiver::checkTarget(c.target, folders, &reason), c.ok) << c.target.toStdString();
        EXPECT_EQ(reason.isEmpty(), c.ok) << c.target.toStdString();
    }
    EXPECT_FALSE(VReceiver::checkTarget(media + "/a.mp4", {}, nullptr)) << "no media folder, nothing writable";
}

// ---- master and backup over loopback -------------------------------------------------

class TransferLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Received media land in the folder the settings name for them.
        VConfiger* settings = VConfiger::instance();
        const QString received = settings->getString(QStringLiteral("OstrevaneRemotePath"));
        ASSERT_FALSE(received.isEmpty());
        ASSERT_TRUE(QDir().mkpath(received));
        m_received = std::make_unique<QTemporaryDir>(received + "/transfer-XXXXXX");
        ASSERT_TRUE(m_received->isValid());
        m_media = QFileInfo(m_received->path()).canonicalFilePath();
        m_source = m_dir.filePath("source");
        ASSERT_TRUE(QDir().mkpath(m_source));
        settings->setValue(QStringLiteral("LanLinkSecret"), kSecret);
        VMediaManager* media = VMediaManager::instance();
        if (!media->getMediaGroup(1))
            media->createDefaultGroups();
        m_group = media->getMediaGroup(1);
        ASSERT_NE(m_group, nullptr);

        m_transfer = VTransferManager::instance();
        m_transfer->setReceiverPorts(0, 0);
        bool started = false;
        m_transfer->startServer(QHostAddress(QHostAddress::Any), 0, [&started] { started = true; }, nullptr);
        ASSERT_TRUE(started);
        // No LAN link runs in this process: the loopback master stands for the linked one.
        m_transfer->receiver()->setPeerCheck(isLoopback);
        ASSERT_TRUE(connectMaster());
        m_progress = std::make_unique<QSignalSpy>(m_transfer, &VTransferBase::onProgressValueChanged);
        m_errors = std::make_unique<QSignalSpy>(m_transfer, &VTransferBase::onTransferFileError);
    }

    void TearDown() override
    {
        m_transfer->stop();
        m_transfer->clear();
        m_transfer->closeSender();
        m_transfer->stopServer();
        m_transfer->receiver()->setPeerCheck(&VReceiver::isLinkedMaster);
        m_transfer->setReceiverPorts(kTransferCommandPort, kTransferDataPort);
        for (VMediaItemBase* item : m_items)
            VMediaManager::instance()->removeMediaItem(item, true);
        VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QString());
    }

    bool connectMaster()
    {
        bool connected = false;
        m_transfer->connectCommandChannel(QHostAddress(QHostAddress::LocalHost), m_transfer->receiver()->commandPort(),
                                          [&connected] { connected = true; }, nullptr);
        return connected && m_transfer->sender()->isCommandConnected();
    }

    struct Media
    {
        QString id;
        QString source;
        QString target;
    };

    // A medium the master holds (size random bytes) and the backup lacks.
    Media addMissing(const QString& name, qint64 size, const QString& target = QString())
    {
        Media m;
        m.id = QStringLiteral("res-") + name;
        m.source = m_source + "/" + name;
        m.target = target.isEmpty() ? m_media + "/" + name : target;
        EXPECT_TRUE(writeRandomFile(m.source, size, quint32(size + name.size())));
        VMediaItemBase* item = VMediaManager::instance()->addFile(m.id, m_group, m.target, size, false);
        EXPECT_NE(item, nullptr) << name.toStdString();
        if (item) {
            item->setSourceState(SourceMissing);
            m_items << item;
            m_sources[m.id] = m.source;
        }
        return m;
    }

    // What the master's LAN client does: ask, queue what it holds, start.
    int query()
    {
        st_TransferPackageStru ask;
        ask.command = OSTREVANE_QUERY_MEDIAFILES;
        const std::optional<st_TransferPackageStru> reply = m_transfer->sendPackageAndWait(ask);
        if (!reply)
            return 4;
        m_listed.clear();
        TransferWire::decodeFileList(QByteArray::fromBase64(reply->payload), m_listed);
        return reply->status;
    }
    void queueAndStart(const std::function<void(st_TransferFileStru&)>& edit = nullptr)
    {
        m_transfer->clear();
        for (st_TransferFileStru item : qAsConst(m_listed)) {
            if (!m_sources.count(item.resourceId))
                continue;
            item.sourcePath = m_sources[item.resourceId];
            item.size = QFileInfo(item.sourcePath).size();
            if (edit)
                edit(item);
            m_transfer->append(item);
        }
        EXPECT_TRUE(m_transfer->start());
    }
    // A start request for one file, as the manager writes it; true once answered.
    bool requestStart(const st_TransferFileStru& item)
    {
        st_TransferPackageStru start;
        start.command = OSTREVANE_REQUEST_FILETRANSFER_START;
        start.payload = TransferWire::encodeFileItem(item).toBase64();
        VSender* sender = m_transfer->sender();
        const int before = sender->replyCount(OSTREVANE_RESPONE_FILETRANSFER_START);
        m_transfer->sendPackage(start);
        return !InvokerHelper::waitUntil(
            kWaitMs, [&] { return sender->replyCount(OSTREVANE_RESPONE_FILETRANSFER_START) > before; });
    }
    bool waitQueueDone()
    {
        return !InvokerHelper::waitUntil(kWaitMs, [this] { return m_transfer->queueSize() == 0; });
    }
    // Files in the media folder other than the named ones (temporary names left behind).
    QStringList strayFiles(const QStringList& expected)
    {
        QStringList stray;
        for (const QString& name : QDir(m_media).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!expected.contains(name))
                stray << name;
        return stray;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_received;
    QString m_media;
    QString m_source;
    VMediaGroup* m_group = nullptr;
    VTransferManager* m_transfer = nullptr;
    QList<VMediaItemBase*> m_items;
    std::map<QString, QString> m_sources;
    QList<st_TransferFileStru> m_listed;
    std::unique_ptr<QSignalSpy> m_progress;
    std::unique_ptr<QSignalSpy> m_errors;
};

TEST_F(TransferLoopback, FilesOfNoneOneAndManyBytesArriveByteIdentical)
{
    const Media empty = addMissing("empty.mp4", 0);
    const Media one = addMissing("one.mp4", 1);
    const Media large = addMissing("large.mp4", 64 * 1024 * 1024 + 3);
    ASSERT_EQ(query(), 0);
    ASSERT_EQ(m_listed.size(), 3);
    const int sequence = m_transfer->nextSequence();
    queueAndStart();
    ASSERT_TRUE(waitQueueDone());
    EXPECT_EQ(m_transfer->nextSequence(), sequence + 3) << "one start request per file";
    for (const Media& m : {empty, one, large})
        EXPECT_TRUE(sameContent(m.source, m.target)) << m.target.toStdString();
    EXPECT_EQ(m_errors->count(), 0);
    EXPECT_TRUE(strayFiles({"empty.mp4", "one.mp4", "large.mp4"}).isEmpty()) << strayFiles({}).join(' ').toStdString();
    bool largeFinished = false;
    for (const QList<QVariant>& p : qAsConst(*m_progress))
        largeFinished = largeFinished || (p.at(0).toString() == large.source && p.at(1).toInt() == 100);
    EXPECT_TRUE(largeFinished) << "the large file's progress reaches 100";

    // The library sees the copied files: nothing is missing any more.
    EXPECT_FALSE(InvokerHelper::waitUntil(kWaitMs, [this] {
        return m_items.at(1)->sourceState() == SourcePresent && m_items.at(2)->sourceState() == SourcePresent;
    }));
    m_items.at(0)->setSourceState(SourcePresent);
    EXPECT_EQ(query(), 2);
}

TEST_F(TransferLoopback, AnExistingTargetIsReplacedWholeAndAnEmptyFileNeverTruncatesOne)
{
    const Media replaced = addMissing("replaced.mp4", 300000);
    const Media kept = addMissing("kept.mp4", 0);
    ASSERT_EQ(query(), 0);
    // Files of those names turn up on the backup before the copy starts.
    for (const QString& path : {replaced.target, kept.target}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the file the backup had");
    }
    queueAndStart();
    ASSERT_TRUE(waitQueueDone());
    EXPECT_TRUE(sameContent(replaced.source, replaced.target));
    QFile keptFile(kept.target);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), "the file the backup had");
    EXPECT_TRUE(strayFiles({"replaced.mp4", "kept.mp4"}).isEmpty());
}

TEST_F(TransferLoopback, BytesPastTheAnnouncedSizeAreDropped)
{
    // The backup lists the size its project records; the master's file has grown since.
    constexpr qint64 kListed = 1024 * 1024 + 17;
    const Media m = addMissing("long.mp4", kListed);
    ASSERT_TRUE(writeRandomFile(m.source, 5 * 1024 * 1024, 99));
    ASSERT_EQ(query(), 0);
    queueAndStart([](st_TransferFileStru& item) { item.size = kListed; });
    ASSERT_TRUE(waitQueueDone());
    QFile source(m.source), target(m.target);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.size(), 1024 * 1024 + 17);
    EXPECT_EQ(target.readAll(), source.read(1024 * 1024 + 17));
}

// The size a start request declares must be the one the backup listed, and
// fit the free space; whatever is refused leaves nothing behind and the next
// file still comes. (A master once declared 10 bytes for a listed 421,172-byte
// file, and 100 GB for another: both were taken.)
TEST_F(TransferLoopback, DeclaredSizesMustBeTheListedOnesAndFitTheFreeSpace)
{
    const Media small = addMissing("small.mp4", 421172);
    const Media huge = addMissing("huge.mp4", 421172);
    const Media good = addMissing("fits.mp4", 300000);
    ASSERT_EQ(query(), 0);
    ASSERT_EQ(m_listed.size(), 3);
    const qint64 hundredGigabytes = qint64(100) * 1024 * 1024 * 1024;
    queueAndStart([&](st_TransferFileStru& item) {
        if (item.resourceId == small.id)
            item.size = 10;
        else if (item.resourceId == huge.id)
            item.size = hundredGigabytes;
    });
    ASSERT_TRUE(waitQueueDone());
    EXPECT_FALSE(QFileInfo::exists(small.target));
    EXPECT_FALSE(QFileInfo::exists(huge.target));
    EXPECT_TRUE(sameContent(good.source, good.target)) << "a refused file does not stop the next";
    ASSERT_EQ(m_errors->count(), 2);
    for (const QList<QVariant>& error : qAsConst(*m_errors))
        EXPECT_EQ(error.at(1).toInt(), int(VSender::ReceiverRefused));
    EXPECT_TRUE(strayFiles({"fits.mp4"}).isEmpty()) << strayFiles({}).join(' ').toStdString();

    // A file the backup lists with more bytes than its disk has free: the
    // answer says so, and a master that asks all the same is refused.
    const qint64 free = VReceiver::getDiskSpace(QStorageInfo(m_media).rootPath());
    ASSERT_GT(free, 0);
    // The two refused ones turn up on the backup by other means.
    m_items.at(0)->setSourceState(SourcePresent);
    m_items.at(1)->setSourceState(SourcePresent);
    const Media beyond = addMissing("beyond.mp4", 1000);
    m_items.last()->info().size = free + qint64(1024) * 1024 * 1024;
    EXPECT_EQ(query(), 1);
    ASSERT_EQ(m_listed.size(), 1);
    EXPECT_EQ(m_listed.first().size, free + qint64(1024) * 1024 * 1024);
    queueAndStart([&](st_TransferFileStru& item) { item.size = free + qint64(1024) * 1024 * 1024; });
    ASSERT_TRUE(waitQueueDone());
    EXPECT_FALSE(QFileInfo::exists(beyond.target));
    EXPECT_EQ(m_errors->count(), 3);
    EXPECT_TRUE(strayFiles({"fits.mp4"}).isEmpty()) << strayFiles({}).join(' ').toStdString();
}

// A missing item whose saved path is relative to the project ("_…") keeps
// its place in the project's folder when the project is read (it used to
// lose its path), is listed there, arrives there, and the library finds it.
TEST_F(TransferLoopback, AMissingItemRelativeToTheProjectArrivesWhereTheLibraryLooksForIt)
{
    const QString project = m_media + "/show";
    ASSERT_TRUE(QDir().mkpath(project));
    const std::function<QString()> installed = projectFolderProvider();
    setProjectFolderProvider([project] { return project; });
    const auto restore = qScopeGuard([installed] { setProjectFolderProvider(installed); });
    // As a project file keeps it, backslashes and all.
    VDataPack saved;
    saved.setAttribute("path", "_media\\loaded.mp4");
    st_PlainMediaInfoStru record;
    record.load(saved);
    EXPECT_EQ(record.path, project + "/_media/loaded.mp4") << "a missing file keeps its place";
    const Media loaded = addMissing("loaded.mp4", 200000, record.path);
    ASSERT_EQ(query(), 0);
    ASSERT_EQ(m_listed.size(), 1);
    EXPECT_EQ(m_listed.first().targetPath, project + "/_media/loaded.mp4");
    queueAndStart();
    ASSERT_TRUE(waitQueueDone());
    EXPECT_EQ(m_errors->count(), 0);
    EXPECT_TRUE(sameContent(loaded.source, project + "/_media/loaded.mp4"));
    EXPECT_FALSE(InvokerHelper::waitUntil(kWaitMs, [this] { return m_items.at(0)->sourceState() == SourcePresent; }))
        << "the library finds it where it looks";
}

TEST_F(TransferLoopback, TargetsOutsideTheMediaFoldersOrNeverListedAreRefused)
{
    const QString elsewhere = m_dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const Media outside = addMissing("outside.mp4", 1000, elsewhere + "/outside.mp4");
    const Media climbing = addMissing("climb.mp4", 1000, m_media + "/../elsewhere/climb.mp4");
    const Media good = addMissing("good.mp4", 1000);
    ASSERT_EQ(query(), 0);
    ASSERT_EQ(m_listed.size(), 3);
    queueAndStart();
    ASSERT_TRUE(waitQueueDone());
    EXPECT_FALSE(QFileInfo::exists(outside.target));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/climb.mp4"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(sameContent(good.source, good.target)) << "a refused file does not stop the next";
    ASSERT_EQ(m_errors->count(), 2);
    EXPECT_EQ(m_errors->at(0).at(1).toInt(), int(VSender::ReceiverRefused));

    // A target the backup did not list is refused even inside the media folder.
    m_listed = {st_TransferFileStru{"res-other", "", m_media + "/never-listed.mp4", 1000}};
    m_sources["res-other"] = good.source;
    queueAndStart();
    ASSERT_TRUE(waitQueueDone());
    EXPECT_FALSE(QFileInfo::exists(m_media + "/never-listed.mp4"));
    EXPECT_EQ(m_errors->count(), 3);
}

TEST_F(TransferLoopback, OnlyTheLinkedMasterWithTheSecretAndTheTicketIsHeard)
{
    // The receiving end's own rule: a master linked to this machine's LAN server. None is.
    m_transfer->receiver()->setPeerCheck(&VReceiver::isLinkedMaster);
    connectMaster();
    addMissing("a.mp4", 10);
    EXPECT_EQ(query(), 4) << "a master the LAN link does not know gets no answer";

    // A master with another secret fails its proof.
    m_transfer->receiver()->setPeerCheck(isLoopback);
    {
        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress(QHostAddress::LocalHost), m_transfer->receiver()->commandPort());
        ASSERT_TRUE(stranger.waitForConnected(kWaitMs));
        VLanHandshake proof(&stranger, VLanHandshake::ClientSide, "another secret");
        int outcome = 0;
        QObject::connect(&proof, &VLanHandshake::succeeded, [&outcome] { outcome = 1; });
        QObject::connect(&proof, &VLanHandshake::failed, [&outcome] { outcome = 2; });
        proof.begin();
        ASSERT_FALSE(InvokerHelper::waitUntil(kWaitMs, [&outcome] { return outcome != 0; }));
        EXPECT_EQ(outcome, 2);
    }
    ASSERT_TRUE(connectMaster());

    // A data connection that does not open with the file's ticket is closed
    // and writes nothing.
    ASSERT_EQ(query(), 0);
    st_TransferFileStru item = m_listed.value(0);
    VSender* sender = m_transfer->sender();
    ASSERT_TRUE(requestStart(item));
    ASSERT_EQ(sender->ticket().size(), VReceiver::kTicketSize);
    QTcpSocket intruder;
    intruder.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(sender->dataPort()));
    ASSERT_TRUE(intruder.waitForConnected(kWaitMs));
    QByteArray wrong = sender->ticket();
    wrong[0] = char(wrong[0] ^ 1);
    intruder.write(wrong + QByteArray(10, 'x'));
    intruder.flush();
    EXPECT_FALSE(InvokerHelper::waitUntil(kWaitMs, [&] { return intruder.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(QFileInfo::exists(item.targetPath));
    EXPECT_EQ(m_transfer->receiver()->state(), VReceiver::Ready) << "nothing was taken as file data";
}

// The doors of both ports: 3,000 connections from 60 addresses held on each,
// none from the linked master; the backup closes them at once, holds no
// more than each door's total, and the master's copy goes through.
TEST_F(TransferLoopback, HeldConnectionsOnBothPortsKeepNoMasterOut)
{
    ASSERT_GE(OstPlatform::raiseDescriptorLimit().now, 6500) << "the hard limit of open files is too low for the flood";
    // The linked master is the one at 127.0.0.1 alone; it is connected already.
    m_transfer->receiver()->setPeerCheck(
        [](const QHostAddress& a) { return a.isEqual(QHostAddress(QHostAddress::LocalHost), QHostAddress::ConvertV4MappedToIPv4); });
    VDoorServer* doors[] = {m_transfer->receiver()->commandDoor(), m_transfer->receiver()->dataDoor()};
    ASSERT_TRUE(doors[0] && doors[1]);
    const quint16 ports[] = {m_transfer->receiver()->commandPort(), m_transfer->receiver()->dataPort()};
    std::vector<std::unique_ptr<QTcpSocket>> held;
    held.reserve(6000);
    int worst = 0;
    for (int i = 0; i < 6000; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->bind(QHostAddress(QStringLiteral("127.0.12.%1").arg(1 + i % 60)), 0);
        held.back()->connectToHost(QHostAddress::LocalHost, ports[i % 2]);
        if (i % 20 == 19) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            worst = std::max({worst, doors[0]->connectionCount(), doors[1]->connectionCount()});
        }
    }
    // Each stranger is closed as it comes.
    ASSERT_FALSE(InvokerHelper::waitUntil(120000, [&] {
        int open = 0;
        for (auto& socket : held)
            open += socket->state() != QAbstractSocket::UnconnectedState ? 1 : 0;
        return open == 0;
    })) << "strangers' connections are still open";
    EXPECT_LE(worst, VReceiver::kDoorTotal);
    const Media m = addMissing("during-flood.mp4", 256 * 1024);
    ASSERT_EQ(query(), 0);
    queueAndStart();
    ASSERT_TRUE(waitQueueDone());
    EXPECT_TRUE(sameContent(m.source, m.target));
    EXPECT_EQ(m_errors->count(), 0);
}

TEST_F(TransferLoopback, AMasterKilledHalfWayLeavesNoPartialFileAndTheNextRunCompletes)
{
    const Media m = addMissing("killed.mp4", 16 * 1024 * 1024);
    QProcess master;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OST_LAN_SECRET", kSecret);
    master.setProcessEnvironment(env);
    master.start(OST_TRANSFER_HALF_PATH, {QString::number(m_transfer->receiver()->commandPort()), m.id, m.target,
                                          m.source});
    ASSERT_TRUE(master.waitForStarted(kWaitMs));
    QByteArray said;
    InvokerHelper::waitUntil(kWaitMs, [&] {
        said += master.readAllStandardOutput();
        return said.contains('\n') || master.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(said.startsWith("HALF")) << said.toStdString();
    // The half arrived and is being saved under a temporary name.
    ASSERT_FALSE(InvokerHelper::waitUntil(kWaitMs, [&] { return strayFiles({}).size() == 1; }));
    ASSERT_FALSE(InvokerHelper::waitUntil(kWaitMs, [&] {
        return QFileInfo(m_media + "/" + strayFiles({}).value(0)).size() >= 8 * 1024 * 1024;
    }));
    EXPECT_FALSE(QFileInfo::exists(m.target));

    master.kill();
    ASSERT_TRUE(master.waitForFinished(kWaitMs));
    EXPECT_FALSE(InvokerHelper::waitUntil(kWaitMs, [&] { return m_transfer->receiver()->state() == VReceiver::Stopped; }));
    EXPECT_FALSE(InvokerHelper::waitUntil(kWaitMs, [&] { return strayFiles({}).isEmpty(); }))
        << "the partial file is removed: " << strayFiles({}).join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(m.target));

    // The killed master's command connection had replaced this one.
    ASSERT_TRUE(connectMaster());
    ASSERT_EQ(query(), 0);
    queueAndStart();
    ASSERT_TRUE(waitQueueDone());
    EXPECT_TRUE(sameContent(m.source, m.target));
    EXPECT_TRUE(strayFiles({"killed.mp4"}).isEmpty());
}

}  // namespace

namespace {

TEST_F(TransferLoopback, AFileThatCannotTakeItsTargetsPlaceIsReportedAsFailed)
{
    const Media m = addMissing("blocked.mp4", 200000);
    ASSERT_EQ(query(), 0);
    st_TransferFileStru item = m_listed.value(0);
    item.sourcePath = m.source;
    VSender* sender = m_transfer->sender();
    ASSERT_TRUE(requestStart(item));
    // Between the start and the end of the copy a folder takes the target's name.
    ASSERT_TRUE(QDir().mkpath(m.target + "/inside"));
    QSignalSpy failed(sender, &VSender::onError);
    QSignalSpy progress(sender, &VSender::onProgress);
    QSignalSpy next(sender, &VSender::transferNext);
    sender->sendFile(item);
    ASSERT_FALSE(InvokerHelper::waitUntil(kWaitMs, [&] { return next.count() > 0; }));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(1).toInt(), int(VSender::ReceiverFailed));
    for (const QList<QVariant>& p : qAsConst(progress))
        EXPECT_LT(p.at(1).toInt(), 100) << "a file that was not kept never reads as finished";
    EXPECT_TRUE(QFileInfo(m.target).isDir());
    EXPECT_TRUE(strayFiles({}).isEmpty()) << "the received copy does not stay behind";
}

}  // namespace

namespace {

TEST_F(TransferLoopback, AMachineThatStopsHostingDropsTheMastersConnection)
{
    ASSERT_TRUE(m_transfer->sender()->isCommandConnected());
    m_transfer->stopServer();
    EXPECT_FALSE(InvokerHelper::waitUntil(kWaitMs, [this] { return !m_transfer->sender()->isCommandConnected(); }));
}

}  // namespace
