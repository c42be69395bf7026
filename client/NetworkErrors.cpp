// NetworkErrors: the second line of the "Network error." box.
#include "client/NetworkErrors.h"

#include <QCoreApplication>

#include "client/dialogs/DialogTexts.h"

namespace gin {

// Picks the sentence by the failure's kind and fills in the host, detail, port or seconds that
// this kind uses. An empty result means that the meeting gives no reason, and NetworkErrorText
// then goes on to the link's own report, so a new kind needs a non-empty text here to be seen.
QString MeetingFailureText(const Meeting* meeting) {
    if (!meeting) return {};
    const MeetingFailureReport& f = meeting->Failure();
    const QString host = QString::fromStdString(f.host);
    const QString detail = QString::fromStdString(f.detail);
    switch (f.kind) {
        case MeetingFailure::None:
            return {};
        case MeetingFailure::NoIce:
            return QCoreApplication::translate("gin", "Invite codes need ICE, which cannot run here: %1.")
                .arg(detail);
        case MeetingFailure::LobbyNoInvites:
            return QCoreApplication::translate("gin", "The lobby at %1 does not know invite codes.")
                .arg(host);
        // For this kind the detail is the invite code itself, quoted back to the player, not a
        // reason as in NoIce.
        case MeetingFailure::InviteUnknown:
            return QCoreApplication::translate(
                       "gin", "No game is waiting with the invite code \"%1\" (wrong, used or expired).")
                .arg(detail);
        case MeetingFailure::InviteLimit:
            return QCoreApplication::translate(
                "gin", "Too many invite codes were tried from this computer; please try again later.");
        // The detail is optional here, so there are two wordings and no empty brackets. Giving
        // both values to one arg() call fills them in a single pass: a "%2" inside the host would
        // not be taken for a place marker.
        case MeetingFailure::LobbyUnreachable:
            return detail.isEmpty()
                       ? QCoreApplication::translate("gin", "The lobby at %1 could not be reached.").arg(host)
                       : QCoreApplication::translate("gin", "The lobby at %1 could not be reached (%2).")
                             .arg(host, detail);
        case MeetingFailure::LobbyRefused:
            return QCoreApplication::translate("gin", "The lobby at %1 refused the connection's set-up (%2).")
                .arg(host, detail);
        // Chained arg() calls each replace the lowest marker left, so the host must come before
        // the port.
        case MeetingFailure::StunNoAnswer:
            return QCoreApplication::translate("gin", "No answer from the STUN server at %1, UDP port %2.")
                .arg(host)
                .arg(f.port);
        case MeetingFailure::TurnRefused:
            // For a TURN failure the detail only selects the wording and is not shown: with a
            // detail the server gave no answer, without one it refused the credential.
            if (!detail.isEmpty())
                return QCoreApplication::translate("gin",
                                                   "No answer from the TURN server at %1, UDP port %2.")
                    .arg(host)
                    .arg(f.port);
            return QCoreApplication::translate(
                       "gin",
                       "The TURN server at %1, UDP port %2, refused the credential (wrong or "
                       "expired).")
                .arg(host)
                .arg(f.port);
        case MeetingFailure::NoPath:
            // A positive time limit is named in the text; with 0 or less the detail stands in
            // brackets instead.
            return f.seconds > 0
                       ? QCoreApplication::translate(
                             "gin", "No network path to the other player was found within %1 seconds.")
                             .arg(f.seconds)
                       : QCoreApplication::translate("gin",
                                                     "No network path to the other player was found (%1).")
                             .arg(detail);
        case MeetingFailure::PeerLeft:
            return QCoreApplication::translate("gin",
                                               "The other player left before the connection was made.");
        case MeetingFailure::PeerSilent:
            return QCoreApplication::translate("gin", "The other player did not answer within %1 seconds.")
                .arg(f.seconds);
    }
    // Reached only with a value that none of the cases names; it counts as no reason.
    return {};
}

// Looks for a reason in three places, in this order: the meeting, the link's last failure, and the
// time waited in vain. The first one found becomes the second line of the text; with none, the
// headline stands alone.
QString NetworkErrorText(const NetLink& link, const Meeting* meeting, int waitedSeconds) {
    const LinkFailureReport& failure = link.LastFailure();
    const QString host = QString::fromStdString(failure.host);
    QString why = MeetingFailureText(meeting);
    // The meeting's reason wins over anything the link recorded, so the link's kind is not looked
    // at in that case.
    if (!why.isEmpty()) return Tr(TEXT_NETWORK_ERROR) + QLatin1Char('\n') + why;
    switch (failure.kind) {
        case LinkFailure::PortInUse:
            why = QCoreApplication::translate("gin", "UDP port %1 is already in use on this computer.")
                      .arg(failure.port);
            break;
        case LinkFailure::SocketFailed:
            why = QCoreApplication::translate("gin", "No network socket could be opened on this computer.");
            break;
        case LinkFailure::HostNotFound:
            why = QCoreApplication::translate("gin", "The host name \"%1\" could not be found.").arg(host);
            break;
        case LinkFailure::SendFailed:
            why = QCoreApplication::translate("gin", "Nothing could be sent to %1, UDP port %2.")
                      .arg(host)
                      .arg(failure.port);
            break;
        case LinkFailure::LobbyNoAnswer:
            why = failure.detail.empty()
                      ? QCoreApplication::translate("gin", "The lobby at %1 did not answer.").arg(host)
                      : QCoreApplication::translate("gin", "The lobby at %1 did not answer (%2).")
                            .arg(host, QString::fromStdString(failure.detail));
            break;
        case LinkFailure::LobbyBadAnswer:
            why = QCoreApplication::translate(
                      "gin", "The lobby at %1 gave an answer this program does not understand.")
                      .arg(host);
            break;
        // The link recorded no failure, so the wait itself is the explanation, if there was one.
        // With waitedSeconds 0 the reason stays empty.
        case LinkFailure::None:
            if (waitedSeconds > 0) {
                // The waiting host selects one of three wordings. With 30 seconds and no host the
                // text is "Nobody answered within 30 seconds."; with a host, its address and port
                // are named, and WaitingForMatchmaker tells a silent lobby from a silent player.
                const QString waiting = QString::fromStdString(link.WaitingHost());
                if (waiting.isEmpty())
                    why = QCoreApplication::translate("gin", "Nobody answered within %1 seconds.")
                              .arg(waitedSeconds);
                else if (link.WaitingForMatchmaker())
                    why = QCoreApplication::translate(
                              "gin", "The lobby at %1, UDP port %2, did not answer within %3 seconds.")
                              .arg(waiting)
                              .arg(link.WaitingPort())
                              .arg(waitedSeconds);
                else
                    why = QCoreApplication::translate(
                              "gin", "Nobody answered at %1, UDP port %2, within %3 seconds.")
                              .arg(waiting)
                              .arg(link.WaitingPort())
                              .arg(waitedSeconds);
            }
            break;
    }
    // Without a reason no line break is added, so the box does not end in an empty line.
    const QString first = Tr(TEXT_NETWORK_ERROR);
    return why.isEmpty() ? first : first + QLatin1Char('\n') + why;
}

}  // namespace gin
