#pragma once
// One trend of a place as the trends reply gives it; not archived.
#include <cstdint>
#include <optional>
#include <string>

class QMBRTrend {
public:
    const std::string& name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    // The search query, already decoded (percent escapes for JSON replies, entities for XML ones).
    const std::string& query() const { return m_query; }
    void setQuery(std::string v) { m_query = std::move(v); }
    // Tweets in the last 24 hours; none when the reply gives none.
    const std::optional<int64_t>& tweetVolume() const { return m_tweetVolume; }
    void setTweetVolume(std::optional<int64_t> v) { m_tweetVolume = v; }

private:
    std::string m_name, m_query;
    std::optional<int64_t> m_tweetVolume;
};
