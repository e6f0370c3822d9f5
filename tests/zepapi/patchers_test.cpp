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
    jbox_set_boxpath(blank, ""); // a path whose text is empty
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

// Finding by path sees every rename and free, and gives the first box made
// among those sharing a path.
TEST_F(ZepPatchers, FindingByPathFollowsRenamesAndFrees)
{
    t_object *p = jpatcher_new();
    t_object *a = jbox_new(p, "x");
    t_object *b = jbox_new(p, "xy");
    t_object *c = jbox_new(p, "x");
    t_object *d = jbox_new(p, "y");
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(jpatcher_find_box(p, "x"), a);
    EXPECT_EQ(jpatcher_find_box(p, "xy"), b);
    EXPECT_EQ(jpatcher_find_box(p, "xz"), nullptr); // same first byte, other text
    EXPECT_EQ(jpatcher_find_box(p, ""), nullptr);   // no box has an empty path yet

    jbox_set_boxpath(a, "z");
    EXPECT_EQ(jpatcher_find_box(p, "x"), c);
    EXPECT_EQ(jpatcher_find_box(p, "z"), a);
    jbox_set_boxpath(d, nullptr);
    EXPECT_EQ(jpatcher_find_box(p, "y"), nullptr);
    jbox_set_boxpath(b, "");
    EXPECT_EQ(jpatcher_find_box(p, ""), b);
    EXPECT_EQ(jpatcher_find_box(p, "xy"), nullptr);
    jbox_set_boxpath(d, "x");
    EXPECT_EQ(jpatcher_find_box(p, "x"), c); // made before d

    object_free(c);
    EXPECT_EQ(jpatcher_find_box(p, "x"), d);
    object_free(d);
    EXPECT_EQ(jpatcher_find_box(p, "x"), nullptr);
    EXPECT_EQ(jpatcher_find_box(p, "z"), a);

    // A box outside any patcher renames on its own.
    t_object *loose = jbox_new(nullptr, "x");
    jbox_set_boxpath(loose, "z");
    EXPECT_EQ(jbox_get_boxpath(loose), gensym("z"));
    EXPECT_EQ(jpatcher_find_box(p, "z"), a);
    object_free(loose);
    object_free(p);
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
