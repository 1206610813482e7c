/*
 * Checks that tObjList owns its members, numbering them from 1 and disposing them on Delete, on
 * shrinking with SetCount, on Clear and when the list is destroyed, while tPtrList never disposes
 * anything. tTracked counts its live instances, so each disposal shows up in the count.
 */
#include "foundation/uBase.h"
#include "foundation/uObjList.h"
#include "foundation/uPtrList.h"

#include <gtest/gtest.h>

using namespace lmd;

namespace {

// Counts live instances so that disposal is observable.
struct tTracked : tBase {
    // This counter is shared by every test, so SetUp resets it.
    static inline int alive = 0;
    int id;
    explicit tTracked(int i) : id(i) { ++alive; }
    ~tTracked() override { --alive; }
};

class ListsTest : public ::testing::Test {
protected:
    void SetUp() override { tTracked::alive = 0; }
};

} // namespace

TEST_F(ListsTest, ObjListNumbersFromOneAndDisposesOnDelete) {
    tObjList<tTracked> list;
    EXPECT_EQ(list.Add(new tTracked(7)), 1);
    EXPECT_EQ(list.Get(1)->id, 7);
    list.Add(new tTracked(8));
    list.Add(new tTracked(9));
    list.Delete(2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1)->id, 7);
    EXPECT_EQ(list.Get(2)->id, 9);
    EXPECT_EQ(tTracked::alive, 2);
    list.Delete(1);
    list.Delete(1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(tTracked::alive, 0);
}

TEST_F(ListsTest, ObjListSetCount) {
    tObjList<tTracked> list;
    for (int i = 0; i < 3; ++i) list.Add(new tTracked(i));
    // A negative count empties the list like zero and disposes all three members.
    list.SetCount(-5);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(tTracked::alive, 0);

    list.SetCount(3); // three empty slots; releasing them is safe
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(2), nullptr);
    // Add appends after the three empty slots, so SetCount(1) drops and disposes this new member.
    list.Add(new tTracked(4));
    list.SetCount(1);
    EXPECT_EQ(tTracked::alive, 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ListsTest, ObjListReleasesMembersWithTheList) {
    {
        tObjList<tTracked> list;
        list.Add(new tTracked(1));
        list.Add(new tTracked(2));
    }
    EXPECT_EQ(tTracked::alive, 0);
}

// The members live on the stack. The count staying at 2 shows that neither SetCount nor Clear
// destroyed them.
TEST_F(ListsTest, PtrListNeverDisposes) {
    tTracked a(1), b(2);
    tPtrList<tTracked> list;
    list.Add(&a);
    list.Add(&b);
    EXPECT_EQ(list.Get(2), &b);
    list.SetCount(4);
    EXPECT_EQ(list.Get(4), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(tTracked::alive, 2);
}

// DisposeAndClear sets the variable to null, so a second call on it does nothing.
TEST_F(ListsTest, DisposeAndClearEmptiesTheVariableFirst) {
    tTracked* p = new tTracked(1);
    DisposeAndClear(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(tTracked::alive, 0);
    DisposeAndClear(p); // null: nothing happens
    Dispose<tTracked>(nullptr);
}
