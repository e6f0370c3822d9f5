/*
 * patchers_test.cpp -- patchers, boxes and box paths.
 *
 *     ./test_zepapi --gtest_filter='ZepPatchers.*'
 */
#include "zep_fixture.h"

namespace {

class ZepPatchers : public ZepTest {};

TEST_F(ZepPatchers, BoxesKeepPathPatcherAndObject)
{
    t_object *p = jpatcher_new();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(jpatcher_is_patcher(p));
    t_object *named = jbox_new(p, "main");
    t_object *unnamed = jbox_new(p, nullptr);
    t_object *blank = jbox_new(p, "");
    ASSERT_TRUE(named && unnamed && blank);
    EXPECT_FALSE(jpatcher_is_patcher(named));

    EXPECT_EQ(jbox_get_boxpath(named), gensym("main"));
    EXPECT_EQ(jbox_get_boxpath(unnamed), nullptr);
    EXPECT_EQ(jbox_get_boxpath(blank), nullptr);
    jbox_set_boxpath(blank, "");            // a path whose text is empty
    EXPECT_EQ(jbox_get_boxpath(blank), gensym(""));
    jbox_set_boxpath(unnamed, "side");
    EXPECT_EQ(jpatcher_find_box(p, "side"), unnamed);
    EXPECT_EQ(jpatcher_find_box(p, "main"), named);
    EXPECT_EQ(jpatcher_find_box(p, "none"), nullptr);
    EXPECT_EQ(jbox_get_patcher(named), p);

    t_string *held = string_new("script");
    jbox_set_object(named, reinterpret_cast<t_object *>(held));
    EXPECT_EQ(jbox_get_object(named), reinterpret_cast<t_object *>(held));
    EXPECT_EQ(jbox_get_object(unnamed), nullptr);

    // A freed box leaves its patcher; freeing the patcher frees the rest, not what they hold.
    object_free(unnamed);
    EXPECT_EQ(jpatcher_find_box(p, "side"), nullptr);
    object_free(p);
    EXPECT_FALSE(object_valid(named));
    EXPECT_FALSE(object_valid(blank));
    EXPECT_TRUE(object_valid(held));
    object_free(held);
}

TEST_F(ZepPatchers, NonPatchersAreRefused)
{
    t_string *s = string_new("x");
    EXPECT_FALSE(jpatcher_is_patcher(s));
    EXPECT_FALSE(jpatcher_is_patcher(nullptr));
    EXPECT_EQ(jbox_new(reinterpret_cast<t_object *>(s), "a"), nullptr);
    EXPECT_EQ(jbox_get_boxpath(s), nullptr);
    EXPECT_EQ(jpatcher_find_box(reinterpret_cast<t_object *>(s), "a"), nullptr);
    // A box may stand outside any patcher.
    t_object *loose = jbox_new(nullptr, "alone");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(jbox_get_patcher(loose), nullptr);
    object_free(loose);
    object_free(s);
}

} // namespace
