#pragma once
// A Twitter place (geo/search.json), as the compose screen offers it for a tweet's location. Built by
// QMBRTwitterClient's places reply; the receiver owns it.
#include <string>

class QMBRPlace {
public:
    const std::string& place_id() const { return m_place_id; }
    void setPlace_id(std::string v) { m_place_id = std::move(v); }
    const std::string& name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    const std::string& country() const { return m_country; }
    void setCountry(std::string v) { m_country = std::move(v); }
    const std::string& country_code() const { return m_country_code; }
    void setCountry_code(std::string v) { m_country_code = std::move(v); }
    const std::string& full_name() const { return m_full_name; }
    void setFull_name(std::string v) { m_full_name = std::move(v); }
    const std::string& place_type() const { return m_place_type; }
    void setPlace_type(std::string v) { m_place_type = std::move(v); }
    // Empty unless the place's attributes carry one.
    const std::string& street_address() const { return m_street_address; }
    void setStreet_address(std::string v) { m_street_address = std::move(v); }

private:
    std::string m_place_id, m_name, m_country, m_country_code, m_full_name, m_place_type, m_street_address;
};
