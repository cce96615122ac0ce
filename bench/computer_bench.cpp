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

    void Add(const TableGame& game) {
        ns += game.thinkNs;
        maxNs = std::max(maxNs, game.thinkMaxNs);
        frames += game.frames;
    }
};

const char* Name(int strength) {
    return strength == SEAT_STRONG ? "strong" : strength == SEAT_MEDIUM ? "medium" : "weak";
}

void Alone(int games, Thinking& thinking) {
    WriteSlotWeights("0 0 0 0 0 0 0 0 0 0 0\n");
    double sum = 0, squares = 0;
    int stuck = 0;
    for (int g = 0; g < games; ++g) {
        TableGame game;
        StartTableGame(game, {SEAT_STRONG}, 1000u + static_cast<uint32_t>(g));
        if (!PlayTableGame(game, MAX_FRAMES)) {
            stuck += 1;
            continue;
        }
        thinking.Add(game);
        sum += game.draws[0];
        squares += game.draws[0] * game.draws[0];
    }
    const int n = games - stuck;
    const double mean = sum / n;
    const double sd = std::sqrt(squares / n - mean * mean);
    std::printf("| strong alone, slot off | %d games | %.2f draws (sd %.2f, se %.2f) | expected %.2f |", games, mean, sd,
                sd / std::sqrt(n), ExpectedDraws(PAIR_COUNT));
    if (stuck > 0) std::printf(" %d stuck", stuck);
    std::printf("\n");
}

// The stronger one wins when its score is higher; ties are neither's.
void Match(int stronger, int weaker, int games, Thinking& thinking) {
    WriteSlotWeights("150\n75\n125\n75\n125\n75\n125\n50\n125\n75\n2000\n");
    int wins = 0, ties = 0, stuck = 0;
    long draws = 0;
    for (int g = 0; g < games; ++g) {
        const bool swapped = g % 2 == 1;
        TableGame game;
        StartTableGame(game, swapped ? std::vector<int>{weaker, stronger} : std::vector<int>{stronger, weaker},
                       5000u + static_cast<uint32_t>(g));
        if (!PlayTableGame(game, MAX_FRAMES)) {
            stuck += 1;
            continue;
        }
        thinking.Add(game);
        draws += game.draws[0] + game.draws[1];
        const int strong = gameState.scores[swapped ? 1 : 0], weak = gameState.scores[swapped ? 0 : 1];
        wins += strong > weak;
        ties += strong == weak;
    }
    std::printf("| %s over %s | %d games | %.1f%% won, %d tied | %.1f draws a game |", Name(stronger), Name(weaker),
                games, 100.0 * wins / games, ties, static_cast<double>(draws) / (games - stuck));
    if (stuck > 0) std::printf(" %d stuck", stuck);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int alone = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int matches = argc > 2 ? std::atoi(argv[2]) : 500;
    EnterTableFolder();
    Thinking thinking;
    std::printf("| games | count | result | against |\n|---|---|---|---|\n");
    Alone(alone, thinking);
    Match(SEAT_STRONG, SEAT_MEDIUM, matches, thinking);
    Match(SEAT_MEDIUM, SEAT_WEAK, matches, thinking);
    Match(SEAT_STRONG, SEAT_WEAK, matches, thinking);
    std::printf("| thinking, ComputersFrame | %ld frames | mean %.2f us, max %.2f us a frame | 20 us |\n",
                thinking.frames, thinking.ns / thinking.frames / 1000, thinking.maxNs / 1000);
    LeaveTableFolder();
    return 0;
}
