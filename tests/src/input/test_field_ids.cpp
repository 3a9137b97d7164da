#include <gtest/gtest.h>

#include "src/input/text_field.hpp"

namespace {

using velto::input::TextField;

// The only test of this program: nothing else may draw from the counter first.
TEST(FieldIds, CountUpFromFarAboveBlockIds) {
    auto first = TextField::create(std::string_view("搜索"));
    auto second = TextField::create(std::string_view("搜索"));
    EXPECT_EQ(first.id, 18'446'744'073'708'551'615ull);
    EXPECT_EQ(second.id, 18'446'744'073'708'551'616ull);
    EXPECT_NE(first.layout_map, second.layout_map);
    EXPECT_NE(first.focus_handle, second.focus_handle);
}

}  // namespace
