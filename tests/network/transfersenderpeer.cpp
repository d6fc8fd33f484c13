// A master that stops half way: it proves the link secret on the receiving
// end's command port, asks for the missing media, requests the start of one
// file, opens the data connection with the ticket it was given, writes the
// first half of the file and then waits to be killed.
//   network_transfer_half <command port> <resource id> <target path> <source path>
// The link secret comes from OST_LAN_SECRET. Prints "HALF <bytes>" once the
// half is written, or "FAILED <step>".

#include "core/configer.h"
#include "core/invoker.h"
#include "network/transfermanager.h"
#include "network/transfersender.h"
#include "tests/floorregistrations.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

namespace {
int fail(const char* step)
{
    std::printf("FAILED %s\n", step);
    std::fflush(stdout);
    return 1;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    installTestRegistrations();
    InvokerHelper::instance()->enable();
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return fail("arguments");
    VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QString::fromUtf8(qgetenv("OST_LAN_SECRET")));
    VTransferManager* transfer = VTransferManager::instance();
    bool connected = false;
    transfer->connectCommandChannel(QHostAddress(QHostAddress::LocalHost), args.at(1).toInt(),
                                    [&connected] { connected = true; }, nullptr);
    if (!connected)
        return fail("connect");
    st_TransferPackageStru query;
    query.command = OSTREVANE_QUERY_MEDIAFILES;
    if (!transfer->sendPackageAndWait(query))
        return fail("query");

    QFile source(args.at(4));
    if (!source.open(QIODevice::ReadOnly))
        return fail("source");
    st_TransferFileStru item;
    item.resourceId = args.at(2);
    item.targetPath = args.at(3);
    item.sourcePath = source.fileName();
    item.size = source.size();
    st_TransferPackageStru start;
    start.command = OSTREVANE_REQUEST_FILETRANSFER_START;
    start.payload = TransferWire::encodeFileItem(item).toBase64();
    VSender* sender = transfer->sender();
    const int before = sender->replyCount(OSTREVANE_RESPONE_FILETRANSFER_START);
    transfer->sendPackage(start);
    if (InvokerHelper::waitUntil(30000, [&] { return sender->replyCount(OSTREVANE_RESPONE_FILETRANSFER_START) > before; }))
        return fail("start");

    QTcpSocket data;
    data.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(sender->dataPort()));
    if (!data.waitForConnected(30000))
        return fail("data");
    data.write(sender->ticket());
    const QByteArray half = source.read(item.size / 2);
    data.write(half);
    while (data.bytesToWrite() > 0)
        if (!data.waitForBytesWritten(30000))
            return fail("write");
    std::printf("HALF %lld\n", static_cast<long long>(half.size()));
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}
