/*
 * Converts a GUID to braced upper-case hex text, keeping leading zeros (0x08 gives 08), and back
 * unchanged.
 */
#include <gtest/gtest.h>
#include "fb/core.h"

TEST(Core, GuidTextRoundTrip) {
    GUID g = {0x10bb3ebd, 0xddf7, 0x4975, {0xa3, 0xcc, 0x23, 0x08, 0x48, 0x29, 0x45, 0x3e}};
    string8 t = guid_to_text(g);
    EXPECT_EQ(t, "{10BB3EBD-DDF7-4975-A3CC-23084829453E}");
    GUID back;
    ASSERT_TRUE(guid_from_text(t.c_str(), back));
    EXPECT_TRUE(back == g);
}
