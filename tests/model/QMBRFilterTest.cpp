/*
 * Archives one filter and reads it back, checking that unset fields, an empty text and the options
 * all survive the round trip.
 */
#include "model/QMBRFilter.h"

#include <gtest/gtest.h>

#include "kit/foundation/KeyedArchive.h"

namespace {

TEST(QMBRFilterArchive, RoundTripKeepsNilAndEveryOption) {
    QMBRFilter::registerArchiveClass();
    auto f = QMBRFilter::init();
    f->setStatusText("");  // an empty keyword is still a keyword rule
    f->setDbId("17");
    f->setExpires(kit::Date(1767225600));
    // Two flags are set and caseSensitive is left alone, so swapped or merged flags would show up
    // below.
    f->setWholeWord(true);
    f->setRegularExpression(true);
    f->setPosition(QMBRFilter::End);
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const kit::Archivable>(f));
    ASSERT_TRUE(bytes);
    auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRFilter>(*bytes);
    ASSERT_TRUE(back);
    // An empty text must come back as a value, while the fields never set must come back as
    // nullopt.
    EXPECT_EQ(back->statusText(), std::optional<std::string>(""));
    EXPECT_FALSE(back->screenName());
    EXPECT_FALSE(back->appSource());
    EXPECT_EQ(back->dbId(), std::optional<std::string>("17"));
    ASSERT_TRUE(back->expires());
    EXPECT_EQ(back->expires()->timeIntervalSince1970(), 1767225600.0);
    EXPECT_TRUE(back->wholeWord());
    EXPECT_TRUE(back->regularExpression());
    EXPECT_FALSE(back->caseSensitive());
    EXPECT_EQ(back->position(), QMBRFilter::End);
}

}  // namespace
