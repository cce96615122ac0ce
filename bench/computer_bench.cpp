// Computer players benchmark: the strong player alone with the slot off
// against the expected draws of perfect memory, the strengths against each
// other with the slot at its default weights, and the thinking cost of a
// frame. Every game is played through the game scene's own steps, headless,
// with a seed of its own.
//
//   bench_computer [games alone] [games a match]   (2000 and 500)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/table_games.h"

namespace {

// Velleman and Warrington, "What to expect in a game of memory" (2013): the
// greedy strategy with perfect memory clears n pairs in about
// (3 - 2 ln 2) n + 7/8 - 2 ln 2 draws.
double ExpectedDraws(int pairs) { return (3 - 2 * std::log(2.0)) * pairs + 7.0 / 8 - 2 * std::log(2.0); }

// No game of the computers takes this long; a game that does is counted stuck.
constexpr long MAX_FRAMES = 1000000;

struct Thinking {
    double ns = 0;
    double maxNs = 0;
    long frames = 0;

    void Add(double gameNs, double gameMaxNs, long gameFrames) {
        ns += gameNs;
        maxNs = std::max(maxNs, gameMaxNs);
        frames += gameFrames;
    }
};

const char* Name(int strength) {
    return strength == SEAT_STRONG ? "strong" : strength == SEAT_MEDIUM ? "medium" : "weak";
}

void Alone(int games, Thinking& thinking) {
    WriteSlotWeights(SLOT_OFF_WEIGHTS);
    double sum = 0, squares = 0;
    int stuck = 0;
    for (int g = 0; g < games; ++g) {
        TableGame game;
        StartTableGame(game, {SEAT_STRONG}, 1000u + static_cast<uint32_t>(g));
        if (!PlayTableGame(game, MAX_FRAMES)) {
            stuck += 1;
            continue;
        }
        thinking.Add(game.thinkNs, game.thinkMaxNs, game.frames);
        sum += game.draws[0];
        squares += game.draws[0] * game.draws[0];
    }
    const int n = games - stuck;
    const double mean = sum / n;
    const double sd = std::sqrt(squares / n - mean * mean);
    std::printf("| strong alone, slot off | %d games | %.2f draws a game (sd %.2f, se %.3f) | %.2f +- 0.25 |", games,
                mean, sd, sd / std::sqrt(n), ExpectedDraws(PAIR_COUNT));
    if (stuck > 0) std::printf(" %d stuck", stuck);
    std::printf("\n");
}

void Versus(int stronger, int weaker, int games, int targetPercent, Thinking& thinking) {
    WriteSlotWeights(SLOT_DEFAULT_WEIGHTS);
    const Match match = PlayMatch(stronger, weaker, games, 5000, MAX_FRAMES);
    thinking.Add(match.thinkNs, match.thinkMaxNs, match.frames);
    std::printf("| %s over %s, slot on | %d games | %.1f%% won, %d tied, %.1f draws a game | at least %d%% |",
                Name(stronger), Name(weaker), games, 100.0 * match.strongerWins / games, match.ties,
                static_cast<double>(match.draws) / (games - match.unended), targetPercent);
    if (match.unended > 0) std::printf(" %d stuck", match.unended);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int alone = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int matches = argc > 2 ? std::atoi(argv[2]) : 500;
    EnterTableFolder();
    Thinking thinking;
    std::printf("| measure | over | figure | target |\n|---|---|---|---|\n");
    Alone(alone, thinking);
    Versus(SEAT_STRONG, SEAT_MEDIUM, matches, 75, thinking);
    Versus(SEAT_MEDIUM, SEAT_WEAK, matches, 75, thinking);
    Versus(SEAT_STRONG, SEAT_WEAK, matches, 90, thinking);
    std::printf("| thinking (ComputersFrame) | %ld frames | mean %.2f us, max %.2f us a frame | at most 20 us |\n",
                thinking.frames, thinking.ns / thinking.frames / 1000, thinking.maxNs / 1000);
    LeaveTableFolder();
    return 0;
}
