// Card games played by the game scene's own steps, dispatched by subState as
// the frame loop does, with the computer players' keys as the keyboard: for
// the computer players' test and benchmark. The games run on the headless
// library layer, which each game starts afresh with its seed, in a folder of
// their own that holds the built media and Slot.txt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenes/game/play.h"

struct TableGame {
    PlayScene scene{};
    long frames = 0;             // frames run since the load
    int draws[SEAT_COUNT] = {};  // draws each player made (second card turned)
    bool ended = false;          // the game has run its release step
    double thinkNs = 0;          // time spent in ComputersFrame, in all
    double thinkMaxNs = 0;       // and in the dearest frame
};

// Slot.txt with the slot off, and with the weights the game writes.
constexpr char SLOT_OFF_WEIGHTS[] = "0 0 0 0 0 0 0 0 0 0 0\n";
constexpr char SLOT_DEFAULT_WEIGHTS[] = "150\n75\n125\n75\n125\n75\n125\n50\n125\n75\n2000\n";

// A fresh temporary folder as the working directory, the built media linked
// into it; and the previous one again, the folder removed.
void EnterTableFolder();
void LeaveTableFolder();
// The Slot.txt of the games from now on.
void WriteSlotWeights(const std::string& text);

// A new game for the seats (seatKinds, one per player): RandomInt seeded with
// seed, the load step, and the computers started with a seed of their own
// made from it.
void StartTableGame(TableGame& game, const std::vector<int>& seats, uint32_t seed);
// One frame: the computers' keys (returned) into keyHoldFrames, then the step
// of subState; the game ends with its release step.
uint32_t TableGameFrame(TableGame& game);
// Frames until the game ended or maxFrames ran; whether it ended.
bool PlayTableGame(TableGame& game, long maxFrames);

// Games of two players, the stronger and the weaker, seats swapped every
// other game, seeds from firstSeed on, in the Slot.txt of the moment.
struct Match {
    int strongerWins = 0;  // on points; a tie is neither's
    int ties = 0;
    int unended = 0;  // games still going after maxFrames
    long draws = 0;   // in the games that ended
    long frames = 0;
    double thinkNs = 0, thinkMaxNs = 0;
};
Match PlayMatch(int stronger, int weaker, int games, uint32_t firstSeed, long maxFrames);
