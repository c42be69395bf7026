// The chat reply built with a home page setting of its own (see
// CMakeLists.txt): it names that address, whatever this build's default is.
#include <gtest/gtest.h>

#include "autoplayer/ChatReply.h"

namespace gin {
namespace {

TEST(ChatReply, NamesTheHomePageOfTheBuildSetting) {
    EXPECT_EQ(ChatReplyLine("Tavrik"),
              std::string("Tavrik:\r\nSorry, I can't talk with you now. Please check ") +
                  GIN_OTHER_HOME_PAGE + " for new intellectual computer opponent.\r\n");
}

}  // namespace
}  // namespace gin
