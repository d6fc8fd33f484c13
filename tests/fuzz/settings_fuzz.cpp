// Reads settings files from fuzzed bytes. The reader must end on any input
// without a crash or a sanitizer report, and every text it reads must come
// back unchanged after being written in the file's layout.
#include "platform/inifile.h"
#include "fuzz_corpus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

std::vector<QByteArray> seeds()
{
    OstPlatform::IniFile ini;
    ini.setValue("General", "FPS", 60);
    ini.setValue("General", "HWDecode", true);
    ini.setValue("General", "OstrevaneName", QString::fromUtf8("Stage, \"left\" ;=\\ 无"));
    ini.setValue("General", "WindowLayout", QString("@Variant(x)"));
    ini.setValue("project 0", "path", QString("/shows/a b.orv"));
    ini.setValue("project 0", "time", QString("2024-01-01 10:00:00"));
    ini.setValue("project 0", "names", QStringList{"a", "b c"});
    std::vector<QByteArray> out;
    const QString file = QDir::temp().filePath(QString("settings-fuzz-seed-%1.ini").arg(::getpid()));
    if (ini.save(file)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            out.push_back(f.readAll());
        QFile::remove(file);
    }
    out.push_back("[General]\nFPS=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x1e)\nLine=a\\\nb\n");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OstPlatform::IniFile ini;
    ini.parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            const QVariant value = ini.value(section, key).value_or(QVariant());
            if (value.userType() != QMetaType::QString)
                continue;
            const auto again = OstPlatform::IniFile::decodeValue(OstPlatform::IniFile::encodeValue(value));
            if (!again || *again != value)
                std::abort();
        }
    }
    return 0;
}
