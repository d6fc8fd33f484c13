#pragma once
// Media made once per test run by a fixture test (tests/makemedia.cmake, named
// in the test folder's CMakeLists.txt) into the folder OST_SHARED_MEDIA_DIR of
// the build. Tests read them there, or copy them into folders of their own
// where they write beside them, so nothing a test writes reaches the shared files.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

namespace sharedmedia {

inline QString path(const char* name)
{
    return QStringLiteral(OST_SHARED_MEDIA_DIR "/") + QLatin1String(name);
}

// Whether a shared file is there; fails the test when the fixture has not made it.
inline ::testing::AssertionResult exists(const char* name)
{
    if (!QFile::exists(path(name)))
        return ::testing::AssertionFailure() << path(name).toStdString()
                                             << " is missing: CTest makes it in the fixture test of this folder";
    return ::testing::AssertionSuccess();
}

// Copies a shared file to destination; fails the test when the fixture has not made it.
inline ::testing::AssertionResult copy(const char* name, const QString& destination)
{
    if (auto there = exists(name); !there)
        return there;
    if (!QFile::copy(path(name), destination))
        return ::testing::AssertionFailure() << "cannot copy " << name << " to " << destination.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace sharedmedia
