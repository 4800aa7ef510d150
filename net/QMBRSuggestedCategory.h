#pragma once
// One category of suggested users: its name, and the slug that fetches the category's users.
#include <memory>
#include <string>

class QMBRSuggestedCategory {
public:
    QMBRSuggestedCategory() = default;
    static std::shared_ptr<QMBRSuggestedCategory> init() { return std::make_shared<QMBRSuggestedCategory>(); }

    const std::string& name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    const std::string& slug() const { return m_slug; }
    void setSlug(std::string v) { m_slug = std::move(v); }

private:
    std::string m_name;
    std::string m_slug;
};
