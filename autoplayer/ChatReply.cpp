/*
 * Builds the chat answer as two lines, the name with a colon and then a fixed sentence.
 */
#include "autoplayer/ChatReply.h"

#include "MakerAddress.h"

namespace gin {

std::string ChatReplyLine(const std::string& playerName) {
    std::string line = playerName;
    line += ":\r\n";
    line += "Sorry, I can't talk with you now. Please check ";
    line += GIN_HOME_PAGE_URL;
    line += " for new intellectual computer opponent.";
    // Ends the second line, so the text closes with CR LF.
    line += "\r\n";
    return line;
}

}  // namespace gin
