// The reader that shows a linked article is reached over https unless the deployment names another
// reader (the sandbox names itself): the links a user opens are not sent in the clear.
#include <gtest/gtest.h>

#include "browser/QMBRReadabilityViewController.h"
#include "detail/QMBRTweetShowPage.h"
#include "kit/foundation/Deployment.h"
#include "tests/support/TempHome.h"

TEST(ReaderAddress, TheDefaultReaderIsReachedOverHttps) {
    corvana::testing::TempHome home;
    kit::deployment::clearOverrides();
    const std::string preview = QMBRTweetShowPage::readerPreviewUrl("https://news.example/a", false);
    const std::string screen = QMBRReadabilityViewController::readerRequestURL("https://news.example/a", true);
    for (const auto& url : {preview, screen}) EXPECT_EQ(url.rfind("https://reader.corvana.com/read/index.php?", 0), 0u) << url;
    EXPECT_NE(preview.find("&url=https%3A%2F%2Fnews.example%2Fa"), std::string::npos) << preview;

    kit::deployment::setOverride("corvana.readerBase", "http://127.0.0.1:8080");
    EXPECT_EQ(QMBRTweetShowPage::readerPreviewUrl("x", true).rfind("http://127.0.0.1:8080/read/index.php?", 0), 0u);
    kit::deployment::clearOverrides();
}
