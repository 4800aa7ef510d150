// Every picture the program asks for by name is among its resources. The sources are read for the
// names they give the image loader: file names with a picture ending, names passed straight to
// kit::imageNamed, constants named for an image or icon, and names in the icon set's "NNN-words"
// style (tables of toolbar, section and button icons). Each is then loaded the way the app loads it,
// so a name the loader would not find (an "x.png" when only "x@2x.png" was drawn, say) counts as
// missing. Pictures the detail page refers to by a bare name resolve against its own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kit/graphics/ImageNamed.h"
#include "tests/support/TestData.h"

namespace resource_images_test {

namespace fs = std::filesystem;

// The folders whose code ships in the app.
constexpr const char* kProductFolders[] = {"kit",    "model",  "net",    "cells",  "timelines", "detail", "compose",
                                           "people", "messages", "search", "browser", "settings",  "app"};

// File names with a picture ending that are not resources: the names uploads carry in their forms,
// and endings that link rewriting puts on picture addresses.
const std::set<std::string> kNotResources = {"image.gif", "image.jpg", "upload.gif", "upload.jpg", "l.jpg", "s.jpg"};

struct Literal {
    std::string text;
    size_t offset = 0;  // where its opening quote stands in the file
    size_t end = 0;     // just past its closing quote
};

// The string literals of a C++ file (raw ones too), with comments, character literals and
// everything else skipped; also the file with comments blanked, for looking at calls.
std::vector<Literal> literalsOf(const std::string& src, std::string& code) {
    std::vector<Literal> out;
    code = src;
    size_t i = 0;
    const size_t n = src.size();
    while (i < n) {
        if (src.compare(i, 2, "//") == 0) {
            const size_t end = src.find('\n', i);
            const size_t stop = end == std::string::npos ? n : end;
            for (size_t k = i; k < stop; ++k) code[k] = ' ';
            i = stop;
        } else if (src.compare(i, 2, "/*") == 0) {
            const size_t end = src.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            for (size_t k = i; k < stop; ++k)
                if (code[k] != '\n') code[k] = ' ';
            i = stop;
        } else if (src[i] == 'R' && i + 1 < n && src[i + 1] == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(src[i - 1])))) {
            const size_t open = src.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const size_t end = src.find(close, open + 1);
            if (end == std::string::npos) break;
            out.push_back({src.substr(open + 1, end - open - 1), i + 1, end + close.size()});
            i = end + close.size();
        } else if (src[i] == '"') {
            std::string text;
            size_t k = i + 1;
            while (k < n && src[k] != '"' && src[k] != '\n') {
                if (src[k] == '\\' && k + 1 < n) {
                    text += src[k + 1];
                    k += 2;
                } else {
                    text += src[k++];
                }
            }
            out.push_back({text, i, k + 1});
            i = k + 1;
        } else if (src[i] == '\'') {
            // A character literal (digit separators do not occur in this code).
            size_t k = i + 1;
            while (k < n && src[k] != '\'' && src[k] != '\n') k += src[k] == '\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

struct Scan {
    std::map<std::string, std::set<std::string>> images;      // name → where it is named
    std::map<std::string, std::set<std::string>> pagePictures;  // the detail page's pictures
    std::vector<std::string> builtNames;                       // loader calls with a name put together
};

Scan scanSources(const fs::path& root) {
    static const std::regex pictureFile(R"([A-Za-z0-9][A-Za-z0-9_@+-]*\.(png|gif|jpe?g))");
    static const std::regex iconSetName(R"([0-9]+-[a-z][a-z0-9-]*)");
    static const std::regex bareName(R"([A-Za-z0-9][A-Za-z0-9_@+-]*)");
    static const std::regex loaderCall(R"(imageNamed\s*\(\s*$)");
    static const std::regex closesCall(R"(^\s*\))");
    static const std::regex imageConstant(R"(\bk\w*(Image|ImageName|Icon)\s*=\s*$)");
    static const std::regex pageSrc(R"(src\s*=\s*['"]([A-Za-z0-9_@+-]+\.(png|gif|jpe?g))['"])");
    // A loader call whose argument joins pieces: its variants cannot be read from the code.
    static const std::regex builtCall(
        R"(imageNamed\s*\((?:[^;{}()]|\([^()]*\))*?(\+|std::format|to_string)(?:[^;{}()]|\([^()]*\))*\))");
    Scan scan;
    for (const char* folder : kProductFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const auto src = corvana::testing::readFile(entry.path().string());
            if (!src) continue;
            const std::string rel = fs::relative(entry.path(), root).string();
            std::string code;
            const auto literals = literalsOf(*src, code);
            std::vector<size_t> lineStarts{0};
            for (size_t k = 0; k < src->size(); ++k)
                if ((*src)[k] == '\n') lineStarts.push_back(k + 1);
            auto lineOf = [&](size_t offset) {
                const auto line = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin();
                return rel + ":" + std::to_string(line);
            };
            for (const auto& lit : literals) {
                const std::string before = code.substr(lit.offset >= 60 ? lit.offset - 60 : 0, std::min<size_t>(lit.offset, 60));
                const std::string after = code.substr(std::min(lit.end, code.size()), 8);
                bool image = false;
                if (std::regex_match(lit.text, pictureFile)) image = !kNotResources.contains(lit.text);
                else if (std::regex_match(lit.text, iconSetName)) image = true;
                else if (std::regex_match(lit.text, bareName))
                    // The whole argument of the loader, or the value of an image constant.
                    image = (std::regex_search(before, loaderCall) && std::regex_search(after, closesCall)) ||
                            std::regex_search(before, imageConstant);
                if (image) scan.images[lit.text].insert(lineOf(lit.offset));
                for (std::sregex_iterator m(lit.text.begin(), lit.text.end(), pageSrc), end; m != end; ++m)
                    scan.pagePictures[(*m)[1].str()].insert(lineOf(lit.offset));
            }
            for (std::sregex_iterator m(code.begin(), code.end(), builtCall), end; m != end; ++m)
                scan.builtNames.push_back(lineOf(size_t(m->position())) + ": " + m->str());
        }
    }
    return scan;
}

// The resources the main bundle reads while it lives: the source tree's, whatever the environment
// said before.
class SourceResources {
public:
    SourceResources() {
        if (const char* v = std::getenv("CORVANA_RESOURCES")) m_previous = v;
        ::setenv("CORVANA_RESOURCES", corvana::testing::sourceResourcesDir().c_str(), 1);
        kit::clearImageNamedCache();
    }
    ~SourceResources() {
        if (m_previous) ::setenv("CORVANA_RESOURCES", m_previous->c_str(), 1);
        else ::unsetenv("CORVANA_RESOURCES");
        kit::clearImageNamedCache();
    }

private:
    std::optional<std::string> m_previous;
};

std::string joined(const std::set<std::string>& places) {
    std::string s;
    for (const auto& p : places) s += (s.empty() ? "" : ", ") + p;
    return s;
}

TEST(ResourceImages, EveryImageTheCodeNamesLoadsFromTheResources) {
    const fs::path resources = corvana::testing::sourceResourcesDir();
    const Scan scan = scanSources(resources.parent_path());
    // The scan sees names of each kind it looks for, so an empty pass cannot hide a missing file.
    for (const char* known : {"verified.png", "1050-retweet", "ninja", "more_button_subtle_normal.png"})
        EXPECT_TRUE(scan.images.contains(known)) << "the scan no longer finds " << known;
    EXPECT_TRUE(scan.pagePictures.contains("sm_reply@2x.png"));

    SourceResources bundle;
    std::vector<std::string> missing;
    for (const auto& [name, places] : scan.images)
        if (!kit::imageNamed(name)) missing.push_back(name + "  (" + joined(places) + ")");
    for (const auto& [name, places] : scan.pagePictures)
        if (!fs::is_regular_file(resources / "detail" / name)) missing.push_back("detail/" + name + "  (" + joined(places) + ")");
    std::string report;
    for (const auto& m : missing) report += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " image(s) named but not in resources/:" << report;

    std::string built;
    for (const auto& b : scan.builtNames) built += "\n  " + b;
    EXPECT_TRUE(scan.builtNames.empty())
        << "image names put together at run time; spell out each variant so it can be checked:" << built;
}

// The scan's own rules, on a small made-up file: what counts as an image name and what does not.
TEST(ResourceImages, ScanFindsNamesByTheirUseNotByEveryString) {
    const std::string src = R"src(
        // "commented-out.png" is not code.
        static constexpr const char* kPlayImageName = "play_circle";
        static constexpr const char* kTitle = "Twitter Sign In";
        auto a = kit::imageNamed("bare_name");
        auto b = kit::imageNamed(dark ? "one.png" : "two.png");
        const char* table[] = {"1510-share", "not-an-icon", "upload.jpg"};
        auto c = kit::imageNamed("wizard" + std::to_string(n));
        const char* page = "<img src='pic@2x.png' width='12'>";
        const char raw[] = R"(inner.gif)";
        const char* sentence = "a \"quoted.png\" inside";
    )src";
    std::string code;
    std::vector<std::string> texts;
    for (const auto& l : literalsOf(src, code)) texts.push_back(l.text);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "commented-out.png"), 0);
    EXPECT_NE(code.find("imageNamed(\"bare_name\")"), std::string::npos);
    EXPECT_EQ(code.find("commented-out"), std::string::npos);

    const fs::path dir = fs::temp_directory_path() / ("resource-images-scan-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "app");
    for (const char* folder : kProductFolders) fs::create_directories(dir / folder);
    {
        FILE* f = std::fopen((dir / "app" / "Sample.cpp").c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(src.c_str(), f);
        std::fclose(f);
    }
    const Scan scan = scanSources(dir);
    fs::remove_all(dir);
    std::set<std::string> names;
    for (const auto& [name, places] : scan.images) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"play_circle", "bare_name", "one.png", "two.png", "1510-share", "inner.gif"}));
    EXPECT_EQ(scan.pagePictures.size(), 1u);
    EXPECT_TRUE(scan.pagePictures.contains("pic@2x.png"));
    ASSERT_EQ(scan.builtNames.size(), 1u);
    EXPECT_NE(scan.builtNames[0].find("\"wizard\" + std::to_string(n)"), std::string::npos) << scan.builtNames[0];
}

}  // namespace resource_images_test
