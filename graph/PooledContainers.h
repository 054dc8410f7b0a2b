// The standard containers over the graph's pooled storage (BlockPool), for
// the node-based tables that graph objects and their indexes keep.
#ifndef KELVANOR_GRAPH_POOLEDCONTAINERS_H
#define KELVANOR_GRAPH_POOLEDCONTAINERS_H

#include "BlockPool.h"

#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace blockpool
{

template <typename T>
using List = std::list<T, Allocator<T>>;

template <typename Key, typename T>
using Map = std::map<Key, T, std::less<Key>, Allocator<std::pair<const Key, T>>>;

template <typename Key, typename T>
using UnorderedMap = std::unordered_map<Key, T, std::hash<Key>, std::equal_to<Key>, Allocator<std::pair<const Key, T>>>;

template <typename T>
using UnorderedSet = std::unordered_set<T, std::hash<T>, std::equal_to<T>, Allocator<T>>;

}  // namespace blockpool

#endif
