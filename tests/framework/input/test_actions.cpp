/*
 * Exercises the action registry, which ties a C++ type, a unique name and an id together, and
 * builds action values from a name. Each test makes its own registry, so registrations never carry
 * over between them.
 */
#include "framework/input/actions.hpp"

#include <gtest/gtest.h>

namespace {

// Empty on purpose: only the type tells these actions apart.
struct Bold {};
struct Italic {};
struct FieldCopy {};
struct EditorCopy {};

TEST(Actions, NameAndIdRoundTrip) {
    fw::ActionRegistry reg;
    auto bold = reg.add<Bold>("editor::Bold");
    auto italic = reg.add<Italic>("editor::Italic");
    ASSERT_TRUE(bold && italic);
    EXPECT_NE(*bold, *italic);
    EXPECT_EQ(reg.id_of("editor::Italic"), *italic);
    EXPECT_EQ(reg.id_of<Bold>(), *bold);
    EXPECT_EQ(reg.name_of(*bold), "editor::Bold");
    EXPECT_EQ(reg.id_of("editor::Missing"), std::nullopt);
    EXPECT_EQ(reg.name_of(999), "");
}

TEST(Actions, DuplicateNameOrTypeIsAnError) {
    fw::ActionRegistry reg;
    ASSERT_TRUE(reg.add<Bold>("editor::Bold"));
    // Italic is a new type here, so the taken name alone causes the refusal, and the error text
    // must quote it.
    auto again = reg.add<Italic>("editor::Bold");
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("editor::Bold"), std::string::npos);
    EXPECT_FALSE(reg.add<Bold>("editor::Other"));
    EXPECT_FALSE(reg.add<Italic>(""));
    // Three refused adds leave the count at 1, so a failed add registers nothing.
    EXPECT_EQ(reg.size(), 1u);
}

TEST(Actions, BuildFromNameGivesEqualValuesOfOneActionOnly) {
    fw::ActionRegistry reg;
    ASSERT_TRUE(reg.add<FieldCopy>("field::Copy"));
    ASSERT_TRUE(reg.add<EditorCopy>("editor::Copy"));
    auto a = reg.build("field::Copy");
    auto b = reg.build("field::Copy");
    auto c = reg.build("editor::Copy");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
    EXPECT_EQ(c->name(), "editor::Copy");
    // The part after the colons is not enough; two actions here end in Copy, and only the full
    // name finds one.
    EXPECT_FALSE(reg.build("Copy"));
    EXPECT_FALSE(reg.build(fw::ActionId{42}));
}

}  // namespace
