#pragma once
// Deterministic seed data: the same seed number gives the same users, tweets, graph, messages,
// lists, saved searches and trends. Times end at `endTime` and reach a week back.
#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

class Store;

// The seeded users' screen names, in id order (ids 1001, 1002, ...).
const std::vector<std::string>& seededScreenNames();
constexpr int64_t kFirstUserId = 1001;
constexpr int64_t kFirstTweetId = 1700000000000000000;
constexpr int64_t kFirstMessageId = 1600000000000000000;

void seed(Store& store, uint64_t seedNumber, double endTime);

}  // namespace sandbox
