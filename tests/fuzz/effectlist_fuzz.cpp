// Reads effect list texts (the Base64 stream a file item keeps) from fuzzed
// bytes, as a project file or a peer hands them in. The reader must end on
// any input without a crash, a sanitizer report or memory beyond its budgets.
#include "effects/effectcatalogue.h"
#include "effects/effectlist.h"
#include "effects/effectsinstall.h"
#include "fuzz_corpus.h"

#include <cstddef>
#include <cstdint>

namespace {

std::vector<QByteArray> seeds()
{
    initEffectCatalogue();
    const QList<VStoredEffect> lists[] = {
        {},
        {{25, true, false, {1.0f, 0.123456789, 12, QString("0.5")}}},
        {{2, false, true, {QString("true"), QString("10|32_32,0.1_0|0")}}, {24, true, true, {0.2}}},
        {{999, true, false, {QByteArray("raw"), QChar('x'), qint64(-1)}}},
    };
    std::vector<QByteArray> out;
    for (const auto& list : lists)
        out.push_back(writeEffectsStream(list).toLatin1());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // What the program registers at start-up for the effects floor.
    installEffects();
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    VDataPack node;
    readEffectList(text, node);
    // What was read writes again and reads back.
    CoverShapeInfo cover;
    VDataPack again;
    readEffectList(writeEffectList(node, cover), again);
    return 0;
}
