// What went wrong with a network session, in plain words for the player:
// "Network error." and, on a second line, what failed, with the host and
// port, from NetLink's report or the meeting's through the lobby.
#pragma once

#include <QString>

#include "net/NetLink.h"
#include "platform/Meeting.h"

namespace gin {

// Why a meeting through the lobby failed; empty when it did not (or there is none).
QString MeetingFailureText(const Meeting* meeting);

// The error box's text; `waitedSeconds` is how long a client waited for an
// answer (0: it did not wait).
QString NetworkErrorText(const NetLink& link, const Meeting* meeting, int waitedSeconds = 0);

}  // namespace gin
