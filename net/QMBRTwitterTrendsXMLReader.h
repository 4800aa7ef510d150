#pragma once
// The three readers of the older XML form of the trends replies: trends of a place, places with
// trends, and a trend's definition. Each reads a whole document at once; a document that breaks off
// leaves what was read before the break.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMBRTrend;
class QMBRTrendLocations;

class QMBRTwitterTrendsXMLReader {
public:
    void parseXMLData(std::string_view data);
    const std::vector<std::shared_ptr<QMBRTrend>>& trends() const { return m_trends; }

private:
    std::vector<std::shared_ptr<QMBRTrend>> m_trends;
};

class QMBRTwitterTrendLocationsXMLReader {
public:
    void parseXMLData(std::string_view data);
    const std::vector<std::shared_ptr<QMBRTrendLocations>>& locations() const { return m_locations; }

private:
    std::vector<std::shared_ptr<QMBRTrendLocations>> m_locations;
};

class QMBRTrendDefinitionXMLReader {
public:
    void parseXMLData(std::string_view data);
    // The text of the last "text" of the last "blurb"; empty when that blurb had none; none when no
    // blurb had one.
    const std::optional<std::string>& definition() const { return m_definition; }

private:
    std::optional<std::string> m_definition;
};
