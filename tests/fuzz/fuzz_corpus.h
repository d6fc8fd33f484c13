#pragma once
// Seeds a fuzz run's corpus folder (the first argument that is not an
// option) with inputs our own code writes, when the folder is still empty.

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <vector>

namespace FuzzCorpus {

inline void seed(int argc, char** argv, const std::vector<QByteArray>& seeds)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        QDir dir(QString::fromLocal8Bit(argv[i]));
        if (!dir.exists() && !QDir().mkpath(dir.path()))
            return;
        if (!dir.entryList(QDir::Files).isEmpty())
            return;
        for (size_t n = 0; n < seeds.size(); ++n) {
            QFile f(dir.filePath(QString("seed-%1").arg(n)));
            if (f.open(QIODevice::WriteOnly))
                f.write(seeds[n]);
        }
        return;
    }
}

// What every run does before fuzzing: quiet logging (refusals are logged
// once per input) and a seeded corpus.
inline int start(int argc, char** argv, const std::vector<QByteArray>& seeds)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    seed(argc, argv, seeds);
    return 0;
}

}  // namespace FuzzCorpus
