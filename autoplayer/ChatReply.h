// The one line the computer opponent answers every chat message with.
#pragma once

#include <string>

namespace gin {

// The reply under the computer's own name; it names the maker's home page
// of the build setting (GIN_HOME_PAGE), the page gin's Help menu opens.
std::string ChatReplyLine(const std::string& playerName);

}  // namespace gin
