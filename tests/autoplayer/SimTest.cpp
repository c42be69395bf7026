// gin-sim's own checks: a run agrees from its seed, replays exactly, and a
// copy that goes out of step is reported at once.
#include <gtest/gtest.h>

#include "tools/gin-sim/Simulator.h"

namespace gin::sim {
namespace {

TEST(GinSim, SameSeedSameRunAndCountsAddUp) {
    SimOptions o;
    o.matches = 30;
    o.seed = 77;
    const SimStats a = RunSimulation(o);
    const SimStats b = RunSimulation(o);
    ASSERT_TRUE(a.ok) << a.failure;
    EXPECT_EQ(a.matches, 30u);
    EXPECT_EQ(a.refused, 0u);
    EXPECT_NE(FormatReport(o, a).find("refused messages:     0\n"), std::string::npos);
    EXPECT_EQ(a.hands, b.hands);
    EXPECT_EQ(a.messages, b.messages);
    EXPECT_EQ(a.knocks + a.gins, a.hands);
    EXPECT_EQ(a.matchWinsBySeat[0] + a.matchWinsBySeat[1], a.matches);
    o.seed = 78;
    EXPECT_NE(RunSimulation(o).messages, a.messages);
}

TEST(GinSim, ACopyOutOfStepIsReportedAtTheNextMessage) {
    SimOptions o;
    o.matches = 5;
    o.tamperAtMessage = 40;
    const SimStats s = RunSimulation(o);
    ASSERT_FALSE(s.ok);
    EXPECT_NE(s.failure.find("stock"), std::string::npos) << s.failure;
    EXPECT_LE(s.messages, 41u) << s.failure;
    EXPECT_NE(FormatReport(o, s).find("DISAGREEMENT"), std::string::npos);
}

// The link cut both ways while the server's player is at each place of a
// hand (the programs' own attempt limits, a grace of three minutes): a short
// cut is only repeated frames, a minute suspends both sides and the computer
// comes back, and beyond the grace the link is lost as it always was. Every
// copy agrees after every message throughout.
TEST(GinSim, CutsAtEveryPlaceOfAHand) {
    struct Case {
        CutPlace at;
        std::uint32_t seconds;
    };
    for (CutPlace at : {CutPlace::Upcard, CutPlace::AfterTake, CutPlace::ScoreBox, CutPlace::MatchEnd}) {
        for (std::uint32_t seconds : {5u, 60u, 300u}) {
            SCOPED_TRACE(testing::Message() << CutPlaceName(at) << " " << seconds << " s");
            SimOptions o;
            o.matches = 2;
            o.seed = 21;
            o.net = true;
            o.attemptLimit = 0;
            o.cutAt = at;
            o.cutSeconds = seconds;
            const SimStats s = RunSimulation(o);
            EXPECT_GT(s.cuts, 0u);
            EXPECT_EQ(s.refused, 0u);
            EXPECT_EQ(s.desyncs, 0u);
            EXPECT_EQ(s.resumesRefused, 0u);
            if (seconds == 300) {
                ASSERT_FALSE(s.ok);
                EXPECT_NE(s.failure.find("link was lost"), std::string::npos) << s.failure;
                EXPECT_EQ(s.resumes, 0u);
                continue;
            }
            ASSERT_TRUE(s.ok) << s.failure;
            EXPECT_EQ(s.matches, 2u);
            if (seconds == 5) {
                EXPECT_EQ(s.suspensions[0] + s.suspensions[1], 0u);
            } else {
                EXPECT_GT(s.suspensions[0] + s.suspensions[1], 0u);
                EXPECT_GT(s.resumes, 0u);
                EXPECT_GT(s.checksAgreed, 0u);
            }
        }
    }
    // And once every few messages wherever they fall.
    SimOptions o;
    o.matches = 10;
    o.seed = 22;
    o.net = true;
    o.attemptLimit = 0;
    o.cutEvery = 25;
    o.cutSeconds = 90;
    const SimStats s = RunSimulation(o);
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_GT(s.resumes, 10u);
    EXPECT_EQ(s.refused + s.desyncs + s.resumesRefused, 0u);
    EXPECT_NE(FormatReport(o, s).find("desyncs:              0\n"), std::string::npos);
}

TEST(GinSim, StuckHandIsReported) {
    SimOptions o;
    o.matches = 3;
    o.handMessageLimit = 4;  // no hand ends within four messages
    const SimStats s = RunSimulation(o);
    ASSERT_FALSE(s.ok);
    EXPECT_NE(s.failure.find("did not end"), std::string::npos) << s.failure;
}

// At 30% loss each way a frame takes longer to get through than the
// computer's keep-alive interval; the run must neither stall nor let the
// send queues grow.
TEST(GinSim, HeavyLossRunFinishesWithShortQueues) {
    SimOptions o;
    o.matches = 100;
    o.seed = 11;
    o.net = true;
    o.loss = 0.3;
    o.duplicate = 0.1;
    o.jitterMs = 200;
    const SimStats s = RunSimulation(o);
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_EQ(s.matches, 100u);
    EXPECT_GE(s.largestSendQueue, 1u);
    EXPECT_LE(s.largestSendQueue, 8u);
    EXPECT_NE(FormatReport(o, s).find("largest send queue:"), std::string::npos);
}

// The programs as they really play (gin's attempt limit and the computer
// opponent's own, gin without keep-alives) at 10% loss each way: no seed
// loses its match to a link given up.
TEST(GinSim, ProgramsOwnLimitsKeepEveryMatchAtTenPercentLoss) {
    int lost = 0;
    std::string failures;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SimOptions o;
        o.matches = 1;
        o.seed = seed;
        o.net = true;
        o.loss = 0.1;
        o.attemptLimit = 0;
        const SimStats s = RunSimulation(o);
        if (!s.ok) {
            ++lost;
            failures += "seed " + std::to_string(seed) + ": " + s.failure + "\n";
        }
    }
    EXPECT_EQ(lost, 0) << failures;
}

}  // namespace
}  // namespace gin::sim

namespace gin::sim {
namespace {

// Match by match on threads: the same report for any number of threads;
// the levels are reported, and the hand wins by seat add up.
TEST(GinSim, JobsGiveTheSameReportAndLevelsAreReported) {
    SimOptions o;
    o.matches = 6;
    o.seed = 11;
    o.computerLevel = BotLevel::Expert;
    o.expertDeals = 40;
    o.jobs = 1;
    SimStats one = RunSimulation(o);
    o.jobs = 3;
    SimStats three = RunSimulation(o);
    ASSERT_TRUE(one.ok) << one.failure;
    one.seconds = three.seconds = 0;
    EXPECT_EQ(FormatReport(o, one), FormatReport(o, three));
    EXPECT_EQ(one.matches, 6u);
    EXPECT_EQ(one.handWinsBySeat[0] + one.handWinsBySeat[1], one.hands);
    EXPECT_EQ(one.refused, 0u);
    const std::string report = FormatReport(o, one);
    EXPECT_NE(report.find("levels:               server standard, computer expert"), std::string::npos);
    EXPECT_NE(report.find("hand wins by seat:    server "), std::string::npos);
    EXPECT_NE(report.find("match wins by seat:   server "), std::string::npos);
    // Both sides alternate the first player from match to match.
    EXPECT_EQ(one.matchWinsBySeat[0] + one.matchWinsBySeat[1], 6u);
}

}  // namespace
}  // namespace gin::sim
