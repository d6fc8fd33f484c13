// Reads the items' saved-state map of a project (the "Serialization" data)
// from fuzzed bytes with the bounded reader. It must end on any input with
// the map or a message, and a map it accepts must write and read back equal.
#include "core/statemapstream.h"
#include "fuzz_corpus.h"

#include <cstddef>
#include <cstdint>

namespace {

std::vector<QByteArray> seeds()
{
    const QMap<QString, QVariant> maps[] = {
        {},
        {{QStringLiteral("{item}"), QByteArray("state\x00\x01", 7)}},
        {{QStringLiteral("a"), QByteArray()}, {QStringLiteral("b"), QVariant()}, {QString(), QByteArray(300, 'x')}},
    };
    std::vector<QByteArray> out;
    for (const auto& map : maps)
        out.push_back(encodeStateMap(map));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QMap<QString, QVariant> map;
    QString error;
    if (!decodeStateMap(bytes, map, &error))
        return 0;
    QMap<QString, QVariant> again;
    if (!decodeStateMap(encodeStateMap(map), again, &error) || again != map) {
        qInstallMessageHandler(nullptr);
        qFatal("an accepted state map does not read back equal: %s", qPrintable(error));
    }
    return 0;
}
