#pragma once
// One of the account's saved searches (saved_searches/list.json). Built by QMBRTwitterClient's
// saved-search reply; the receiver owns it.
#include <string>

class QMBRSavedSearches {
public:
    const std::string& name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    const std::string& query() const { return m_query; }
    void setQuery(std::string v) { m_query = std::move(v); }
    // The search's id, as the service writes it in decimal.
    const std::string& sid() const { return m_sid; }
    void setSid(std::string v) { m_sid = std::move(v); }

private:
    std::string m_name, m_query, m_sid;
};
