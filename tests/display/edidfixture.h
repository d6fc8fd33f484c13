#pragma once
// EDID blocks and fake kernel connector folders for the display detection tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace EdidFixture {

inline void fixChecksum(QByteArray& edid)
{
    quint8 sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += quint8(edid[i]);
    edid[127] = char(quint8(256 - sum));
}

// A sound base block: the manufacturer code in bytes 8-9, the product code in
// bytes 10-11 and a name descriptor at byte 108 carrying `name` from byte 113.
inline QByteArray make(quint8 b8, quint8 b9, quint8 b10, quint8 b11, const QByteArray& name)
{
    QByteArray edid(128, '\0');
    const quint8 header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    for (int i = 0; i < 8; ++i)
        edid[i] = char(header[i]);
    edid[8] = char(b8);
    edid[9] = char(b9);
    edid[10] = char(b10);
    edid[11] = char(b11);
    edid[18] = 1;
    edid[19] = 4;
    // A detailed timing (non-zero pixel clock), two dummy descriptors, the name.
    edid[54] = char(0x02);
    edid[55] = char(0x3a);
    edid[75] = char(0x10);
    edid[93] = char(0x10);
    edid[111] = char(0xfc);
    for (int i = 113; i < 126; ++i)
        edid[i] = i - 113 < name.size() ? name[i - 113] : (i - 113 == name.size() ? '\n' : ' ');
    fixChecksum(edid);
    return edid;
}

// Identifier ABC1234, a name descriptor "DELTA 24" (the name is "DEL").
inline QByteArray abc()
{
    return make(0x04, 0x43, 0x34, 0x12, "DELTA 24");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// A connector folder "<root>/<entry>" with its status and EDID files.
inline void addConnector(const QString& root, const QString& entry, bool connected, const QByteArray& edid)
{
    QDir(root).mkpath(entry);
    writeFile(root + "/" + entry + "/status", connected ? "connected\n" : "disconnected\n");
    writeFile(root + "/" + entry + "/edid", edid);
}

}  // namespace EdidFixture
