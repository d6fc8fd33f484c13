#pragma once
// The program's version and the dotted version numbers of project files.

#include <QMap>
#include <QString>

// The program's version: in the status bar, on the about page, in the LAN's
// datagrams, in every saved project and in every crash-dump file name.
inline constexpr const char kProgramVersion[] = "2.2.0.12412";
// Product and edition as one word, the first part of a crash-dump file name.
inline constexpr const char kDumpProductWord[] = "OstrevaneM7";
// Compatibility stamp between the entry function and CreateOstApp / CreateOstrevane.
inline constexpr int kOstLibraryVersion = 0x00020200;

// A dotted version number such as the project-file versions "2.3" to "2.9".
// Parsing keeps the placement the project-file upgrade steps were written
// against: three parts a.b.c are stored as a, b, 0, c; two parts as a, b;
// any other number of parts (one, or five and more) stores none. Comparison
// with > looks at every part but the last.
class VVersion
{
public:
    explicit VVersion(const QString& text);
    explicit VVersion(const char* text);
    VVersion(const VVersion&) = default;
    VVersion& operator=(const VVersion&) = default;

    bool operator==(const VVersion& other) const;
    bool operator>(const VVersion& other) const;
    QString toString() const;

    int count() const { return m_count; }
    int part(int index) const { return m_parts.value(index, 0); }

private:
    QMap<int, int> m_parts;
    int m_count = 4;
};
