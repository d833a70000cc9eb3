/*
 * Checks that SetClipboardText hands its text to the provider installed through
 * SetClipboardProvider and returns that provider's result. With an empty provider it returns
 * false.
 */
#include "core/text/Clipboard.h"

#include <gtest/gtest.h>

#include <string>

namespace Vuxo {
namespace {

TEST(Clipboard, ForwardsToTheInstalledProvider) {
    // The provider persists between calls, so it is reset first so that a provider left by other
    // tests cannot affect the first expectation.
    SetClipboardProvider({});
    EXPECT_FALSE(SetClipboardText(u"http://host/"));

    std::u16string received;
    SetClipboardProvider([&received](const std::u16string& text) {
        received = text;
        return true;
    });
    EXPECT_TRUE(SetClipboardText(u"http://\uD55C/"));
    EXPECT_EQ(received, u"http://\uD55C/");

    SetClipboardProvider([](const std::u16string&) { return false; });
    EXPECT_FALSE(SetClipboardText(u"x"));

    SetClipboardProvider({});
    EXPECT_FALSE(SetClipboardText(u"y"));
}

} // namespace
} // namespace Vuxo
