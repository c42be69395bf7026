// gin-eval run as a process: its answers, and its errors on bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test passes text to GinEval, which writes it to a file, runs the program through the shell
// and returns this struct with the exit status and both captured streams. The tests expect status
// 0 for success, 2 for bad input and 64 for wrong usage. Answers and the help text are looked for
// in out, complaints about input in err.
struct Outcome {
    int status;
    std::string out, err;
};

Outcome GinEval(const std::string& mode, const std::string& input) {
    // Each test runs as its own process under ctest -j: keep their files apart.
    const std::string base = testing::TempDir() + "gin_eval_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid());
    const std::string in = base + ".in", out = base + ".out", err = base + ".err";
    // The temporary stream is destroyed at the semicolon, which flushes and closes the file before
    // the command reads it. Binary mode keeps a "\r\n" in the input as written.
    std::ofstream(in, std::ios::binary) << input;
    // The paths are quoted so that blanks in them survive the shell. The mode is not, so an empty
    // mode passes no argument at all.
    const std::string cmd =
        std::string("'") + GIN_EVAL_PATH + "' " + mode + " < '" + in + "' > '" + out + "' 2> '" + err + "'";
    const int raw = std::system(cmd.c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    // std::system returns a wait status, which must be decoded to get the exit code; -1 marks a
    // shell that did not exit normally and equals no status expected below.
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(GinEval, EvaluatesHands) {
    const Outcome r = GinEval("eval",
                              "# a comment\n"
                              "AS 2S 3S 7H 7D 7C KD QD JD 5C\n"
                              "\n"
                              "   \t\n"
                              "as 2s 3s 4h 5h 6h 7d 8d 9d td\r\n"
                              "AD 3D 3S 2D AS AC 2S 4H 2H 3H\n"
                              "2S 3S 4S 5S 6S 7S 4H 4D KC JC");  // no newline at the end
    EXPECT_EQ(r.status, 0) << r.err;
    // Seven input lines give four answers, since the comment and the two blank lines print
    // nothing. The last hand keeps its six-card spade run, so the other fours and the two court
    // cards count: 4 + 4 + 10 + 10 = 28.
    EXPECT_EQ(r.out, "5\n0\n1\n28\n");
    EXPECT_EQ(r.err, "");
}

TEST(GinEval, ScoresHands) {
    const Outcome r =
        GinEval("score",
                "0 90 40 3 2 100 | AS 2S 3S 5H 6H 7H 9H TH JH 2H | AC 2C 3C 5D 6D 7D KC 4H 2D AD\n"
                "1 0 0 0 0 100 | AS 2S 3S 5H 6H 7H 9H TH JH 7S | AC 2C 3C 5D 6D 7D 8D 9D KC 2D\n"
                "0 0 0 0 0 100 | AS 2S 3S 5H 6H 7H 9H TH JH 5S | AC 2C 3C 5D 6D 7D 8D 9D TD 5C\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each answer is the match winner (255 while the match goes on), both scores, then both counts
    // of hands won. In the second row player 1 knocks with 12 against 7, so player 0 gets 25 + 5 =
    // 30.
    EXPECT_EQ(r.out,
              "0 305 90 4 2\n"
              "255 30 0 1 0\n"
              "255 0 0 0 1\n");
}

TEST(GinEval, RejectsBadInputNamingTheLine) {
    struct Row {
        const char* mode;
        const char* input;
        const char* message;
    };
    // Comment lines count towards the line number, card names are compared without regard to case,
    // and a card may not appear in both hands either. Players are numbered from 0, so "player 1"
    // is the second hand.
    const Row rows[] = {
        {"eval", "AS 2S 3S 4S 5S 6S 7S 8S 9S\n", "line 1: expected ten cards, found 9"},
        {"eval", "# ok\nAS 2S 3S 4S 5S 6S 7S 8S 9S TS JS\n", "line 2: more than ten cards"},
        {"eval", "AS 2S 3S 4S 5S 6S 7S 8S 9S 1S\n", "line 1: unknown card '1S'"},
        {"eval", "AS 2S 3S 4S 5S 6S 7S 8S 9S as\n", "line 1: card AS appears twice"},
        {"score", "0 0 0 0 0 100 | AS 2S 3S 4S 5S 6S 7S 8S 9S TS | AS 2C 3C 4C 5C 6C 7C 8C 9C TC\n",
         "line 1: hand of player 1: card AS appears twice"},
        {"score", "2 0 0 0 0 100 | AS 2S 3S 4S 5S 6S 7S 8S 9S TS | AC 2C 3C 4C 5C 6C 7C 8C 9C TC\n",
         "line 1: bad number for K '2'"},
        {"score", "0 0 0 256 0 100 | AS 2S 3S 4S 5S 6S 7S 8S 9S TS | AC 2C 3C 4C 5C 6C 7C 8C 9C TC\n",
         "line 1: bad number for W0 '256'"},
        {"score", "0 0 -5 0 0 100 | AS 2S 3S 4S 5S 6S 7S 8S 9S TS | AC 2C 3C 4C 5C 6C 7C 8C 9C TC\n",
         "line 1: bad number for S1 '-5'"},
        {"score", "0 0 0 0 0 | AS 2S 3S 4S 5S 6S 7S 8S 9S TS | AC 2C 3C 4C 5C 6C 7C 8C 9C TC\n",
         "line 1: missing P"},
        {"score", "0 0 0 0 0 100 | AS 2S 3S 4S 5S 6S 7S 8S 9S TS\n", "line 1: expected 'K S0 S1 W0 W1 P"},
        {"score", "0 0 0 0 0 1e2 | AS 2S 3S 4S 5S 6S 7S 8S 9S TS | AC 2C 3C 4C 5C 6C 7C 8C 9C TC\n",
         "line 1: bad number for P '1e2'"},
    };
    for (const Row& row : rows) {
        const Outcome r = GinEval(row.mode, row.input);
        EXPECT_EQ(r.status, 2) << row.input;
        // Only a part of the error text has to match, which is why one expected message can end
        // inside its quotation.
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << row.input;
    }
}

TEST(GinEval, StopsAtTheFirstBadLineAfterTheGoodOnes) {
    const Outcome r = GinEval("eval", "AS 2S 3S 4H 5H 6H 7D 8D 9D TD\nXX\nAS 2S 3S 4H 5H 6H 7D 8D 9D TD\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_NE(r.err.find("line 2"), std::string::npos);
}

TEST(GinEval, UsageErrors) {
    EXPECT_EQ(GinEval("", "").status, 64);
    EXPECT_EQ(GinEval("evaluate", "").status, 64);
    const Outcome help = GinEval("--help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: gin-eval"), std::string::npos);
}

}  // namespace
