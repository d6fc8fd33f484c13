// Checks the pack stream form against tests/core/packcodec.py, an independent
// reader and writer written from the toolkit's documented stream forms.
#include "core/datapack.h"
#include "packfixtures.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QJsonValue valueJson(const QVariant& v);

// Writes the bits of the number, most significant byte first on every machine, so that the
// comparison is exact and no decimal rounding comes in: 3.0 gives "4008000000000000".
QString doubleHex(double d)
{
    char bytes[8];
    qToBigEndian(d, bytes);
    return QString::fromLatin1(QByteArray(bytes, 8).toHex());
}

// Keeps a null string (JSON null) apart from an empty one (""), a difference that QString's own
// comparison ignores.
QJsonValue stringJson(const QString& s) { return s.isNull() ? QJsonValue() : QJsonValue(s); }

// Describes an image by its size and pixels instead of its encoded bytes, as two PNG encoders may
// write the same picture differently.
QJsonValue imageJson(const QImage& image)
{
    if (image.isNull())
        return QJsonObject{{"t", "image"}, {"null", true}};
    // This format has the bytes in the order red, green, blue, alpha on every machine, which the
    // hex text relies on.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray pixels;
    // Takes width * 4 bytes from each row, so nothing a scan line may hold beyond its pixels gets
    // in. A 4 by 2 image gives 32 bytes, or 64 hex digits.
    for (int y = 0; y < rgba.height(); ++y)
        pixels += QByteArray(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    return QJsonObject{{"t", "image"},
                       {"w", rgba.width()},
                       {"h", rgba.height()},
                       {"rgba", QString::fromLatin1(pixels.toHex())}};
}

// Tags each value with its kind, so that an int 7 and a uint 7 differ in the comparison. Lists and
// maps call it again for their items. The tags are shared with packcodec.py, so a new kind needs
// the same name there.
QJsonValue valueJson(const QVariant& v)
{
    auto tagged = [](const char* kind, const QJsonValue& value) { return QJsonObject{{"t", kind}, {"v", value}}; };
    switch (v.userType()) {
    case QMetaType::UnknownType: return QJsonObject{{"t", "invalid"}};
    case QMetaType::Bool: return tagged("bool", v.toBool());
    // Integers go as decimal text, because a JSON number read as a double is exact only up to 2^53
    // and would round 18446744073709551615.
    case QMetaType::Int: return tagged("int", QString::number(v.toInt()));
    case QMetaType::UInt: return tagged("uint", QString::number(v.toUInt()));
    case QMetaType::LongLong: return tagged("longlong", QString::number(v.toLongLong()));
    case QMetaType::ULongLong: return tagged("ulonglong", QString::number(v.toULongLong()));
    case QMetaType::Double: return tagged("double", doubleHex(v.toDouble()));
    // Widening a float to double loses nothing, so both kinds can share the hex form; the tag
    // keeps them apart.
    case QMetaType::Float: return tagged("float", doubleHex(double(v.toFloat())));
    case QMetaType::QString: return tagged("string", stringJson(v.toString()));
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // Null and empty byte arrays are kept apart, as with strings.
        return tagged("bytearray", b.isNull() ? QJsonValue() : QJsonValue(QString::fromLatin1(b.toHex())));
    }
    case QMetaType::QStringList: {
        QJsonArray list;
        for (const QString& s : v.toStringList())
            list.append(stringJson(s));
        return tagged("stringlist", list);
    }
    case QMetaType::QVariantList: {
        QJsonArray list;
        for (const QVariant& item : v.toList())
            list.append(valueJson(item));
        return tagged("list", list);
    }
    case QMetaType::QVariantMap: {
        QJsonObject map;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            map.insert(it.key(), valueJson(it.value()));
        return tagged("map", map);
    }
    case QMetaType::QSize: return tagged("size", QJsonArray{v.toSize().width(), v.toSize().height()});
    case QMetaType::QImage: return imageJson(v.value<QImage>());
    // Fails the test instead of giving a form that might match by chance when a tree gets a kind
    // not listed here.
    default: ADD_FAILURE() << "kind without a JSON form: " << v.typeName(); return QJsonValue();
    }
}

// Attributes become an array of key and value pairs, because a QJsonObject sorts its keys and
// would hide a difference in order. Children are described the same way, level by level.
QJsonObject treeJson(const VDataPack& p)
{
    QJsonArray attrs;
    p.forEachAttribute([&](const QString& k, const QVariant& v) { attrs.append(QJsonArray{k, valueJson(v)}); });
    QJsonArray children;
    for (const VDataPack& c : p.children())
        children.append(treeJson(c));
    return QJsonObject{{"name", stringJson(p.name())}, {"attrs", attrs}, {"children", children}};
}

// Drops the PNG bytes the decoder reports beside the pixels.
QJsonValue withoutPng(const QJsonValue& v)
{
    // Goes down through arrays and objects, as an image can sit in a list, a map or a child at any
    // depth.
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : v.toArray())
            out.append(withoutPng(item));
        return out;
    }
    if (!v.isObject())
        return v;
    QJsonObject out;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Matches the key wherever it occurs. A map in a test tree must therefore not use "png" as
        // a key, since the expected side is not filtered.
        if (it.key() != "png")
            out.insert(it.key(), withoutPng(it.value()));
    }
    return out;
}

// Runs packcodec.py as a separate process and exchanges files with it in a temporary directory
// that each test gets anew and that is removed with the fixture. The environment must name the
// source directory and the interpreter; a failed ASSERT in SetUp keeps the test body from running.
class PackCodec : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray source = qgetenv("OST_SOURCE_DIR");
        ASSERT_FALSE(source.isEmpty()) << "OST_SOURCE_DIR is not set";
        m_script = QString::fromLocal8Bit(source) + "/tests/core/packcodec.py";
        ASSERT_TRUE(QFile::exists(m_script)) << m_script.toStdString();
        // The interpreter the build found, by its absolute path: nothing is looked up on PATH.
        m_python = QString::fromLocal8Bit(qgetenv("OST_PYTHON"));
        // An unset variable gives an empty path, which is not absolute, so it is reported here as
        // well.
        ASSERT_TRUE(QFileInfo(m_python).isAbsolute() && QFileInfo(m_python).isExecutable())
            << "OST_PYTHON is not an executable absolute path: \"" << m_python.toStdString() << '"';
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Runs the codec; returns whether it succeeded.
    bool codec(const QString& command, const QString& in, const QString& out)
    {
        QProcess p;
        p.start(m_python, {m_script, command, in, out});
        // Waits up to 60 seconds. The result is also false when the interpreter could not be
        // started, and a process still running is killed when p is destroyed.
        if (!p.waitForFinished(60000)) {
            ADD_FAILURE() << "packcodec.py did not finish";
            return false;
        }
        // The exit status is looked at first, because the exit code means nothing after a crash.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "packcodec.py " << command.toStdString() << " failed: "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    // The file is flushed and closed when f goes out of scope, so it is complete before the codec
    // is started on it. A failed ASSERT leaves only this function, not the calling test.
    static void writeFile(const QString& name, const QByteArray& data)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Uses EXPECT because ASSERT needs a function returning void. A file that cannot be opened is
    // reported and reads as empty.
    static QByteArray readFile(const QString& name)
    {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    static std::vector<std::pair<const char*, VDataPack>> trees()
    {
        // Built by a call of its own, so the changes below do not reach the plain rich tree in the
        // returned list.
        VDataPack withList = makeRichPack();
        withList.firstChild().setAttribute("list", QVariantList{1, "two", QVariantList{3.0}, QVariant()});
        withList.setAttribute("flags", 7u);
        // The largest 64-bit value, which neither a signed integer nor a double can hold exactly.
        withList.setAttribute("id", Q_UINT64_C(18446744073709551615));
        // This and the null image check that null survives the stream and does not turn into an
        // empty value.
        withList.setAttribute("nullBytes", QByteArray());
        withList.setAttribute("nullImage", QVariant::fromValue(QImage()));
        withList.setAttribute("emptyMap", QVariantMap());
        // Half of a surrogate pair is possible in a QString but has no valid UTF-8 form, so it
        // shows whether the raw UTF-16 unit is kept.
        withList.setAttribute("lone surrogate", QString(QChar(0xd800)));
        return {{"new pack", VDataPack()}, {"three levels of every kind", makeRichPack()}, {"with lists", withList}};
    }

    QString m_script;
    QString m_python;
    QTemporaryDir m_dir;
};

TEST_F(PackCodec, PythonReadsWhatWeWriteByteForByte)
{
    for (const auto& [what, tree] : trees()) {
        SCOPED_TRACE(what);
        const QByteArray bytes = tree.toByteArray();
        writeFile(path("ours.bin"), bytes);
        ASSERT_TRUE(codec("decode", path("ours.bin"), path("decoded.json")));
        const QJsonDocument decoded = QJsonDocument::fromJson(readFile(path("decoded.json")));
        ASSERT_TRUE(decoded.isObject());
        // Only the comparison leaves the PNG bytes out. decoded.json still has them, and the
        // encode step below needs them to arrive at the same bytes.
        EXPECT_EQ(withoutPng(decoded.object()), QJsonValue(treeJson(tree)))
            << decoded.toJson().toStdString() << "\n---\n" << QJsonDocument(treeJson(tree)).toJson().toStdString();

        // Writing the decoded tree again (with the same PNG bytes) gives our bytes.
        ASSERT_TRUE(codec("encode", path("decoded.json"), path("again.bin")));
        // Compared as hex text so that a failure prints something readable.
        EXPECT_EQ(readFile(path("again.bin")).toHex().toStdString(), bytes.toHex().toStdString());
    }
}

// The opposite direction: the expected tree goes to Python as JSON, and the stream it writes is
// read here.
TEST_F(PackCodec, WeReadWhatPythonWrites)
{
    for (const auto& [what, tree] : trees()) {
        SCOPED_TRACE(what);
        writeFile(path("tree.json"), QJsonDocument(treeJson(tree)).toJson());
        ASSERT_TRUE(codec("encode", path("tree.json"), path("theirs.bin")));
        QByteArray bytes = readFile(path("theirs.bin"));
        QDataStream s(bytes);
        // Must be set before reading, as the stream form of Qt types depends on the version.
        s.setVersion(QDataStream::Qt_5_12);
        VDataPack back;
        s >> back;
        EXPECT_EQ(s.status(), QDataStream::Ok);
        // Leftover bytes would mean that the two sides disagree on the length of something, even
        // if the tree looks right.
        EXPECT_TRUE(s.atEnd());
        EXPECT_TRUE(back == tree);
        EXPECT_TRUE(sameNames(back, tree));
        EXPECT_TRUE(parentLinksSound(back));
        EXPECT_EQ(treeJson(back), treeJson(tree));
        // Python's own PNG encoding differs from the toolkit's; everything else is byte-exact.
        if (!bytes.contains("IDAT")) {
            EXPECT_EQ(bytes.toHex().toStdString(), tree.toByteArray().toHex().toStdString());
        }
    }
}

TEST_F(PackCodec, WorkedExampleIsTheSameForBoth)
{
    // The name must be spelled exactly like this, as it has to match the one a new VDataPack
    // starts with.
    writeFile(path("tree.json"), R"({"name": "unkown", "attrs": [], "children": []})");
    ASSERT_TRUE(codec("encode", path("tree.json"), path("new.bin")));
    EXPECT_EQ(readFile(path("new.bin")).toHex(), VDataPack().toByteArray().toHex());
    // A fixed size also catches a change made to both sides alike. A QString in the stream takes a
    // 4-byte length and two bytes per unit, so the name accounts for 4 + 12 = 16 of the 28.
    EXPECT_EQ(readFile(path("new.bin")).size(), 28);
}

}  // namespace
