/*
 * Checks a first-in, first-out queue whose push() is told whether the entry may be shed. Once the
 * queue is over its limit, push() removes the oldest sheddable entry and returns it; kept entries
 * are never given up, even if they alone pass the limit. The tests compare what each push returns
 * and then what is left, in order.
 */
#include "foundation/SheddingQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

// Entries are written "k<n>" (kept) or "s<n>" (sheddable).
struct Step {
    std::string push;
    // What push() must return: the entry that was shed, or nothing.
    std::optional<std::string> shed;
};

// Empties the queue until pop() returns nothing, so the result lists what was left in arrival
// order.
std::vector<std::string> drain(SheddingQueue<std::string>& queue) {
    std::vector<std::string> out;
    while (auto next = queue.pop()) out.push_back(*next);
    return out;
}

TEST(SheddingQueue, KeepsArrivalOrderAcrossBothKinds) {
    SheddingQueue<std::string> queue;
    for (const char* entry : {"s1", "k2", "k3", "s4", "k5", "s6"}) {
        EXPECT_FALSE(queue.push(entry, entry[0] == 's'));
    }
    EXPECT_EQ(queue.size(), 6U);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"s1", "k2", "k3", "s4", "k5", "s6"}));
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.pop());
}

TEST(SheddingQueue, PastTheLimitTheOldestSheddableEntryGoes) {
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> left;
    } cases[] = {
        {"the oldest sheddable goes, wherever it stands",
         {{"k1", {}}, {"s2", {}}, {"s3", {}}, {"k4", "s2"}, {"s5", "s3"}},
         {"k1", "k4", "s5"}},
        {"kept entries alone grow past the limit",
         {{"k1", {}}, {"k2", {}}, {"k3", {}}, {"k4", {}}},
         {"k1", "k2", "k3", "k4"}},
        {"a sheddable entry behind too many kept ones is shed at once",
         {{"k1", {}}, {"k2", {}}, {"k3", {}}, {"k4", {}}, {"s5", "s5"}},
         {"k1", "k2", "k3", "k4"}},
        {"a kept entry sheds the oldest sheddable one",
         {{"s1", {}}, {"s2", {}}, {"s3", {}}, {"k4", "s1"}, {"k5", "s2"}, {"k6", "s3"}},
         {"k4", "k5", "k6"}},
    };
    for (const auto& c : cases) {
        // With a limit of 3, the first case holds k1, s2, s3; k4 makes four, so s2 goes, then s5
        // sends s3 out.
        SheddingQueue<std::string> queue(3);
        for (const Step& step : c.steps) {
            EXPECT_EQ(queue.push(step.push, step.push[0] == 's'), step.shed)
                << c.what << ": " << step.push;
        }
        EXPECT_EQ(drain(queue), c.left) << c.what;
    }
}

TEST(SheddingQueue, PoppingMakesRoomAgain) {
    SheddingQueue<std::string> queue(2);
    EXPECT_FALSE(queue.push("s1", true));
    EXPECT_FALSE(queue.push("s2", true));
    EXPECT_EQ(queue.pop(), "s1");
    EXPECT_FALSE(queue.push("s3", true));
    // s2 and s3 already fill the limit of 2, so the older one makes way.
    EXPECT_EQ(queue.push("s4", true), "s2");
    queue.clear();
    EXPECT_TRUE(queue.empty());
    // After clear() the old entries no longer count towards the limit.
    EXPECT_FALSE(queue.push("s5", true));
    EXPECT_EQ(drain(queue), std::vector<std::string>{"s5"});
}

}  // namespace
}  // namespace kiv
