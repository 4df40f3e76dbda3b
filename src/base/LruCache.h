#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <utility>

namespace tovrel::inline base {

/// Keeps the most recently used values, within a count and a total cost. Not thread-safe.
template <typename Key, typename Value>
class LruCache {
public:
    LruCache(std::size_t countLimit, std::size_t costLimit) : countLimit_(countLimit), costLimit_(costLimit) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    /// Null when absent. A hit becomes the most recently used value, and stays valid until the next change.
    const Value* Find(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return nullptr;
        }
        items_.splice(items_.begin(), items_, found->second);
        return &found->second->value;
    }

    /// Does not count as a use.
    bool Contains(const Key& key) const { return index_.contains(key); }

    /// Replaces what is kept under the key. A value that is over the cost limit by itself is not kept.
    void Put(const Key& key, Value value, std::size_t cost) {
        Erase(key);
        if (cost > costLimit_) {
            return;
        }
        items_.push_front({key, std::move(value), cost});
        index_.emplace(key, items_.begin());
        cost_ += cost;
        while (cost_ > costLimit_ || items_.size() > countLimit_) {
            Erase(items_.back().key);
        }
    }

    void Erase(const Key& key) {
        if (const auto node = index_.extract(key)) {
            cost_ -= node.mapped()->cost;
            items_.erase(node.mapped());
        }
    }

    void Clear() {
        index_.clear();
        items_.clear();
        cost_ = 0;
    }

private:
    struct Item {
        Key key;
        Value value;
        std::size_t cost;
    };

    const std::size_t countLimit_;
    const std::size_t costLimit_;
    std::size_t cost_ = 0;
    /// The most recently used first.
    std::list<Item> items_;
    std::map<Key, typename std::list<Item>::iterator> index_;
};

}  // namespace tovrel::inline base
