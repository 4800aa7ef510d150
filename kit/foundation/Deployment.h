#pragma once
// Settings of a deployment rather than of the user: service hosts, the application's own API
// credentials. Read from "deployment.conf" in the home folder ("key = value" lines, "#" starts
// a comment), and overridden by environment variables named CORVANA_ plus the key in upper case
// with dots as underscores (twitter.consumerKey -> CORVANA_TWITTER_CONSUMERKEY), which is how
// tests and tools point the app at local servers. Keys are matched without regard to case.
#include <map>
#include <string>

namespace kit::deployment {

// The value for key, or fallback when neither the environment nor the file sets it.
std::string value(const std::string& key, const std::string& fallback = {});
bool has(const std::string& key);
// Path of the configuration file.
std::string configPath();
// Sets a value for this process only (tests); an empty map entry removes nothing, it sets "".
void setOverride(const std::string& key, const std::string& value);
void clearOverrides();
// Forgets the parsed file so the next read loads it again.
void reload();

}  // namespace kit::deployment
