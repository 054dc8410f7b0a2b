// The document's owning containers: walked in key or list order as plain
// pointers, and deleting their objects themselves, in that same order, each
// once it can no longer be found.
#include "graph/OwningList.h"
#include "graph/OwningMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Notes, as it goes, its name and how many entries its container still
// holds.
struct Tracked
{
    Tracked(std::string name, std::vector<std::string>& gone, std::function<size_t()> left)
        : name(std::move(name)), gone(gone), left(std::move(left))
    {
    }
    // Records the name with the container's size at deletion time. "20:3" after erasing one of
    // four shows the entry had already left before its object was deleted.
    ~Tracked() { gone.push_back(name + ":" + std::to_string(left())); }

    std::string name;
    std::vector<std::string>& gone;
    std::function<size_t()> left;
};

TEST(OwningContainers, AMapWalksAndDeletesInAscendingKeyOrder)
{
    std::vector<std::string> gone;
    OwningMap<unsigned, Tracked> map;
    const auto left = [&map]() { return map.size(); };
    for (unsigned key : {30u, 10u, 20u, 40u})
        map.Set(key, std::unique_ptr<Tracked>(new Tracked(std::to_string(key), gone, left)));

    std::vector<unsigned> keys;
    for (const auto& entry : map)
    {
        keys.push_back(entry.first);
        EXPECT_EQ(entry.second->name, std::to_string(entry.first));
    }
    EXPECT_EQ(keys, (std::vector<unsigned>{10, 20, 30, 40}));
    EXPECT_EQ(map.rbegin()->first, 40u);
    EXPECT_EQ(std::prev(map.end())->second, map.Find(40));
    EXPECT_EQ(map.Find(25), nullptr);

    map.Erase(20);
    // Erasing a key that is absent changes nothing and deletes nothing.
    map.Erase(25);
    EXPECT_EQ(gone, std::vector<std::string>{"20:3"}) << "only the erased one, once it is out";
    // Setting a key already present deletes the object it replaces. The size stays 3 because the
    // entry is replaced, not added.
    map.Set(30, std::unique_ptr<Tracked>(new Tracked("30 again", gone, left)));
    EXPECT_EQ(gone.back(), "30:3") << "a replaced object goes";
    EXPECT_EQ(map.Find(30)->name, "30 again");

    gone.clear();
    map.Clear();
    EXPECT_TRUE(map.empty());
    // Clear deletes in ascending key order, and every object sees a size of 0. So the map is
    // emptied before the first deletion.
    EXPECT_EQ(gone, (std::vector<std::string>{"10:0", "30 again:0", "40:0"}));
}

TEST(OwningContainers, AListWalksAndDeletesInListOrder)
{
    std::vector<std::string> gone;
    OwningList<Tracked> list;
    const auto left = [&list]() { return list.size(); };
    std::vector<Tracked*> made;
    for (const char* name : {"c", "a", "b", "d"})
    {
        made.push_back(new Tracked(name, gone, left));
        list.push_back(std::unique_ptr<Tracked>(made.back()));
    }
    // Walking the list yields the raw pointers in insertion order, not in name order.
    EXPECT_EQ(std::vector<Tracked*>(list.begin(), list.end()), made);
    EXPECT_EQ(list.front(), made.front());
    EXPECT_EQ(list.back(), made.back());
    EXPECT_EQ(*list.rbegin(), made.back());

    // Find locates an entry by its pointer and returns end() once the entry is gone. Erase deletes
    // the object after taking it out, hence "a:3".
    list.Erase(list.Find(made[1]));
    EXPECT_EQ(list.Find(made[1]), list.end());
    EXPECT_EQ(gone, std::vector<std::string>{"a:3"}) << "out of the list before it goes";
    EXPECT_EQ(std::vector<Tracked*>(list.begin(), list.end()), (std::vector<Tracked*>{made[0], made[2], made[3]}));

    gone.clear();
    list.Clear();
    EXPECT_TRUE(list.empty());
    // Deletion follows list order, and each object sees an empty list.
    EXPECT_EQ(gone, (std::vector<std::string>{"c:0", "b:0", "d:0"}));
}

}  // namespace
