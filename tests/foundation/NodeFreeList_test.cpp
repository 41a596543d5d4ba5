/*
 * Checks that a free list hands nodes back last in, first out, with the link cleared, and makes a
 * new node once it runs empty.
 */
#include "foundation/NodeFreeList.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

struct Node {
    Node* next = nullptr;
    int payload = 0;
};

TEST(NodeFreeList, HandsGivenNodesBackBeforeMakingNewOnes) {
    NodeFreeList<Node> spare;
    Node* a = spare.take();
    Node* b = spare.take();
    ASSERT_NE(a, b);
    a->payload = 1;

    spare.give(a);
    spare.give(b);

    Node* first = spare.take();
    Node* second = spare.take();
    EXPECT_EQ(first, b);  // last given, first taken
    EXPECT_EQ(second, a);
    EXPECT_EQ(second->next, nullptr);
    // The payload survives reuse, so a taker must not expect a default-constructed node.
    EXPECT_EQ(second->payload, 1);
    Node* fresh = spare.take();
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    spare.give(first);
    spare.give(second);
    spare.give(fresh);
}

}  // namespace
}  // namespace kiv
