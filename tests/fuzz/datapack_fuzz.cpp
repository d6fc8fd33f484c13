// Reads data packs from fuzzed bytes: in the stream form, or (built with
// OST_FUZZ_BASE64) in the text form peers send. The reader must end on any
// input without a crash, a sanitizer report or memory beyond its budgets.
#include "core/datapack.h"
#include "fuzz_corpus.h"

#include <QDataStream>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray form(const VDataPack& pack)
{
#ifdef OST_FUZZ_BASE64
    return pack.toBase64().toLatin1();
#else
    return pack.toByteArray();
#endif
}

std::vector<QByteArray> seeds()
{
    std::vector<QByteArray> out;
    VDataPack plain;
    plain.setName("root");
    plain.setAttribute("int", 42);
    plain.setAttribute("text", QString("stage left"));
    plain.setAttribute("bytes", QByteArray("\x01\x02\x03", 3));
    out.push_back(form(plain));

    VDataPack nested;
    nested.setAttribute("list", QVariantList{1, QString("two"), QVariantMap{{"three", 3.0}}});
    nested.setAttribute("names", QStringList{"a", "b"});
    VDataPack child;
    child.setName("child");
    child.setAttribute("rect", QRect(1, 2, 3, 4));
    nested.appendChild(child);
    out.push_back(form(nested));

    VDataPack picture;
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    picture.setImage(image);
    out.push_back(form(picture));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
#ifdef OST_FUZZ_BASE64
    const VDataPack pack = VDataPack::fromBase64(QString::fromLatin1(bytes));
#else
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_5_12);
    VDataPack pack;
    s >> pack;
#endif
    // What was read writes again.
    (void)pack.toByteArray();
    return 0;
}
