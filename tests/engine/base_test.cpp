/*
 * Checks the engine's small platform layer: result codes, conversion between UTF-8 and UTF-16,
 * counted strings and thread names. The tests share no state and can run in any order.
 */
#include "engine/base/com.h"
#include "engine/base/strings.h"
#include "engine/base/threadname.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pellumar;

TEST(EngineBase, ResultCodesHaveTheirUsualValues)
{
    EXPECT_EQ(S_FALSE, 1);
    EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOTIMPL), 0x80004001u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
    EXPECT_TRUE(failed(E_FAIL));
    EXPECT_TRUE(succeeded(S_FALSE));
}

TEST(EngineBase, Utf16RoundTripsEveryPlane)
{
    const std::string text = "Bühne \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x8E\xAC";
    const std::u16string wide = toUtf16(text);
    // Six units for the first word and its space, two for the Chinese characters, one for the next
    // space and two for the pair: 11.
    EXPECT_EQ(wide.size(), 11u); // the clapper board needs a surrogate pair
    EXPECT_EQ(toUtf8(wide), text);
    EXPECT_EQ(toUtf16("\xC3"), u"\uFFFD"); // cut sequence
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD"); // lone surrogate
}

TEST(EngineBase, CountedStringsKeepLengthAndTerminator)
{
    BSTR s = PellumarAllocString(u"Canvas 1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PellumarStringLen(s), 8u);
    EXPECT_EQ(std::u16string_view(s), u"Canvas 1");
    PellumarFreeString(s);

    // Without a source the buffer is zeroed. The length of 3 leaves out the terminator, which sits
    // at index 3.
    BSTR blank = PellumarAllocStringLen(nullptr, 3);
    EXPECT_EQ(PellumarStringLen(blank), 3u);
    EXPECT_EQ(blank[0], 0);
    EXPECT_EQ(blank[3], 0);
    PellumarFreeString(blank);

    EXPECT_EQ(PellumarAllocString(nullptr), nullptr);
    EXPECT_EQ(PellumarStringLen(nullptr), 0u);
    PellumarFreeString(nullptr);
}

TEST(EngineBase, ThreadNamesFitTheSystemLimit)
{
    struct Case { const char* name; const char* os; } cases[] = {
        {"MainLoopRender", "MainLoopRender"},
        {"VideoCaptureDecoder", "VideoCaptureDec"},
        {"SomeVeryLongUnlistedWorker", "SomeVeryLongUnl"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osThreadName(c.name), c.os) << c.name;

    // Uses its own thread so that the test runner keeps its name. Linux allows 15 characters plus
    // the terminator, hence "VideoCaptureDec".
    std::string seen;
    std::thread t([&] {
        setCurrentThreadName("VideoCaptureDecoder");
        seen = currentThreadName();
    });
    t.join();
    EXPECT_EQ(seen, "VideoCaptureDec");
}
