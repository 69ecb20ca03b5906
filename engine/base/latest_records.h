// Records kept until they are taken, only the latest of each key: a key
// changed several times between two takes yields one record, at the place of
// its first change. What a batch of changes holds between two answers.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velk {

template <class Record, class Key>
class LatestRecords {
public:
    void put(const Key& key, const Record& record) {
        const auto [place, fresh] = indexByKey_.try_emplace(key, records_.size());
        if (fresh) {
            records_.push_back(record);
        } else {
            records_[place->second] = record;
        }
    }
    std::vector<Record> take() {
        indexByKey_.clear();
        return std::exchange(records_, {});
    }
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }

private:
    std::vector<Record> records_;
    std::unordered_map<Key, std::size_t> indexByKey_;
};

}  // namespace velk
