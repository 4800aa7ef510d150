#pragma once
// One of the account's saved searches (saved_searches/list.json). Built by QMBRTwitterClient's
// saved-search reply; the receiver owns it. Kept in the search tab's per-account list archive.
#include <memory>
#include <string>

#include "kit/foundation/KeyedArchive.h"

class QMBRSavedSearches : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRSavedSearches";
    static void registerArchiveClass() { kit::ArchiveRegistry::shared().registerClass<QMBRSavedSearches>(kClassName); }
    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override {
        coder.encodeString(m_name, "name");
        coder.encodeString(m_query, "query");
        coder.encodeString(m_sid, "sid");
    }
    static std::shared_ptr<QMBRSavedSearches> initWithCoder(const kit::Decoder& decoder) {
        auto out = std::make_shared<QMBRSavedSearches>();
        out->m_name = decoder.decodeString("name");
        out->m_query = decoder.decodeString("query");
        out->m_sid = decoder.decodeString("sid");
        return out;
    }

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
