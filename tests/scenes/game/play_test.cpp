// The card game through the runner: whole games played to the end by scripts
// computed from the traced board, a draw frame by frame, a draw made with a
// game controller, the cursor key repeat and the rectangle that holds the
// cursor, F12, Slot.txt, and the play screen.
#include <array>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "board.h"
#include "support/png.h"
#include "support/replay.h"

namespace {

constexpr int CELLS = BOARD_COLUMNS * BOARD_ROWS;
// Where the play screen draws the cards, and the title its menu rows.
constexpr int CELL_W = 64, CELL_H = 72, BOARD_Y = 100;
constexpr int MENU_TOP = 360, MENU_ROW = 30;
const char SLOT_OFF_FILE[] = "0 0 0 0 0 0 0 0 0 0 0\n";

// The weights with only outcome i (10: the miss) in play.
std::string OnlyWeight(int i) {
    std::string text;
    for (int k = 0; k < SLOT_WEIGHT_COUNT; ++k) text += k == i ? "1\n" : "0\n";
    return text;
}

bool InGame(const Json& line) { return line["scene"].i() == SCENE_GAME && line["ran"].i() == SCENE_GAME; }
const Json& Game(const Json& line) { return line["game"]; }
int Sub(const Json& line) { return line["sub"].i(); }

// The board of a trace line, in board order (cell i at x = i % 10, y = i / 10).
struct Board {
    std::array<int, CELLS> value{}, state{};
};

Board BoardOf(const Json& line) {
    Board b;
    const Json& cells = Game(line)["board"];
    for (size_t i = 0; i < CELLS; ++i) {
        b.value[i] = cells[i][0].i();
        b.state[i] = cells[i][1].i();
    }
    return b;
}

// The game's record as far as the trace shows it, for BoardFault.
PlayScene SceneOf(const Json& line) {
    PlayScene scene{};
    const Board b = BoardOf(line);
    for (int i = 0; i < CELLS; ++i) scene.board.cells[i % BOARD_COLUMNS][i / BOARD_COLUMNS] = {b.value[i], b.state[i]};
    const std::vector<int> pairs = Game(line)["pairs"].ints();
    std::copy(pairs.begin(), pairs.end(), scene.board.pairAvailable);
    return scene;
}

int CursorOf(const Json& line) {
    const Json& c = Game(line)["cursor"];
    return c[0].i() + BOARD_COLUMNS * c[1].i();
}

int FirstFaceDown(const Board& b) {
    for (int i = 0; i < CELLS; ++i)
        if (b.state[i] == CARD_DOWN) return i;
    return -1;
}

// The cursor search, from the table of the game's rules: the candidates in
// order, the first face-down one wins, else the cursor stays.
int Search(const Board& b, int cursor, char direction) {
    const int cx = cursor % BOARD_COLUMNS, cy = cursor / BOARD_COLUMNS;
    std::vector<std::pair<int, int>> offsets;  // (dx, dy)
    if (direction == 'R')
        for (int dy = 0; dy <= 3; ++dy)
            for (int dx = 1; dx <= 9; ++dx) offsets.emplace_back(dx, dy);
    if (direction == 'L')
        for (int dy = 4; dy >= 1; --dy)
            for (int dx = 9; dx >= 1; --dx) offsets.emplace_back(dx, dy);
    if (direction == 'D')
        for (int dx = 0; dx <= 9; ++dx)
            for (int dy = 1; dy <= 3; ++dy) offsets.emplace_back(dx, dy);
    if (direction == 'U')
        for (int dx = 10; dx >= 1; --dx)
            for (int dy = 3; dy >= 1; --dy) offsets.emplace_back(dx, dy);
    for (const auto& [dx, dy] : offsets) {
        const int cell = (cx + dx) % BOARD_COLUMNS + BOARD_COLUMNS * ((cy + dy) % BOARD_ROWS);
        if (b.state[static_cast<size_t>(cell)] == CARD_DOWN) return cell;
    }
    return cursor;
}

// The fewest cursor keys from one cell to another, or none when the searches
// never get there.
std::optional<std::string> PathTo(const Board& b, int from, int to) {
    std::array<std::optional<std::string>, CELLS> paths;
    paths[static_cast<size_t>(from)] = "";
    std::queue<int> todo;
    todo.push(from);
    while (!todo.empty()) {
        const int at = todo.front();
        todo.pop();
        for (char d : {'L', 'R', 'U', 'D'}) {
            const int next = Search(b, at, d);
            if (!paths[static_cast<size_t>(next)]) {
                paths[static_cast<size_t>(next)] = *paths[static_cast<size_t>(at)] + d;
                todo.push(next);
            }
        }
    }
    return paths[static_cast<size_t>(to)];
}

const char* KeyName(char direction) {
    switch (direction) {
        case 'L': return "LEFT";
        case 'R': return "RIGHT";
        case 'U': return "UP";
        default: return "DOWN";
    }
}

// What each slot outcome gives the turn: multiplier and draws.
struct Bonus {
    int multiplier, draws;
};
Bonus BonusOf(int outcome) {
    if (outcome == 7) return {10, 3};
    if (outcome == 1 || outcome == 3 || outcome == 5 || outcome == 9) return {1, 2};
    if (outcome == 2 || outcome == 4 || outcome == 6 || outcome == 8) return {2, 1};
    return {1, 1};
}

// A game played through the runner a few keys at a time: each Run plays the
// script from the start again with the same seed, so every run repeats the
// last one and goes on where it ended.
class Player {
public:
    Player(const ReplayDir& dir, int seed) : dir_(dir), seed_(std::to_string(seed)) {}

    // Enter pressed in frame next (down in it, up in the one after).
    void Press(const std::string& key) {
        if (mouse_) {
            EXPECT_EQ(key, "RETURN") << "only Enter has a click";
            return Click(320, 40);  // above the board and the menu
        }
        script_ += std::to_string(next_) + " press " + (controller_ ? ButtonFor(key) : key) + "\n";
        next_ += 2;
    }
    // A click at (x, y) in frame next.
    void Click(int x, int y) {
        script_ += std::to_string(next_) + " click " + std::to_string(x) + " " + std::to_string(y) + "\n";
        next_ += 2;
    }
    void ClickCard(int cell) {
        Click(CELL_W * (cell % BOARD_COLUMNS) + CELL_W / 2, BOARD_Y + CELL_H * (cell / BOARD_COLUMNS) + CELL_H / 2);
    }
    // From now on the game is played with clicks alone: Enter is a click off
    // the board, and cards are clicked where they lie.
    void UseMouse() { mouse_ = true; }
    // From now on every key is pressed as the controller button that stands
    // for it.
    void UseController() { controller_ = true; }
    void Keys(const std::string& directions) {
        for (char d : directions) Press(KeyName(d));
    }
    void Wait(int frames) { next_ += frames; }
    void Add(const std::string& line) { script_ += line; }
    int next() const { return next_; }

    // Runs the script through the frame before next; the line of that frame.
    Json Run() {
        result_ = dir_.Run(script_, {"--seed", seed_, "--frames", std::to_string(next_ - 1)});
        EXPECT_EQ(result_.status, 0) << result_.err;
        return result_.Frame(next_ - 1);
    }
    // Runs on to the first frame from next on whose line satisfies pred;
    // next becomes the frame after it.
    Json Until(const std::function<bool(const Json&)>& pred, int within = 600) {
        result_ = dir_.Run(script_, {"--seed", seed_, "--frames", std::to_string(next_ - 1 + within)});
        EXPECT_EQ(result_.status, 0) << result_.err;
        const int frame = result_.FirstFrame([&](const Json& line) { return pred(line); }, next_);
        if (frame == 0) {
            ADD_FAILURE() << "not reached within " << within << " frames from " << next_;
            return result_.Frame(static_cast<int>(result_.trace.size()));
        }
        next_ = frame + 1;
        return result_.Frame(frame);
    }
    const ReplayResult& result() const { return result_; }
    const std::string& script() const { return script_; }

    // The menu entry for this many players chosen on the title screen.
    void ChoosePlayers(int players) {
        Until([](const Json& l) { return l["scene"].i() == SCENE_TITLE && Sub(l) == 3; });
        Press("RETURN");
        if (mouse_) return Click(320, MENU_TOP + MENU_ROW * (players - 1) + MENU_ROW / 2);
        for (int i = 1; i < players; ++i) Press("DOWN");
        Press("RETURN");
    }
    // From the title, a game for this many players, up to its first slot or
    // its first draw.
    Json StartGame(int players) {
        ChoosePlayers(players);
        return Until([](const Json& l) { return InGame(l) && (Sub(l) == PLAY_SLOT || Sub(l) == PLAY_CARDS); });
    }

    // Keys for a draw that matches a pair, the first card reachable from
    // cursor and its partner from where the cursor is carried on; the pair
    // leaves the model board. Pairs numbered in keep stay. false when no
    // pair is within reach.
    bool PlanMatch(Board& b, int cursor, const std::set<int>& keep = {}) {
        if (mouse_) return ClickMatch(b);
        for (int first = 0; first < CELLS; ++first) {
            if (b.state[first] != CARD_DOWN || keep.count(b.value[first])) continue;
            const auto toFirst = PathTo(b, cursor, first);
            if (!toFirst) continue;
            Board turned = b;
            turned.state[first] = CARD_UP;
            const int carried = Search(turned, first, 'R');
            for (int second = 0; second < CELLS; ++second) {
                if (turned.state[second] != CARD_DOWN || b.value[second] != b.value[first]) continue;
                const auto toSecond = PathTo(turned, carried, second);
                if (!toSecond) continue;
                Keys(*toFirst);
                Press("RETURN");
                Keys(*toSecond);
                Press("RETURN");
                Press("RETURN");
                b.state[first] = b.state[second] = CARD_TAKEN;
                return true;
            }
        }
        return false;
    }

private:
    // Clicks on the first face-down card and its partner, then one off the
    // board; the pair leaves the model board.
    bool ClickMatch(Board& b) {
        for (int first = 0; first < CELLS; ++first)
            for (int second = first + 1; second < CELLS; ++second) {
                if (b.state[first] != CARD_DOWN || b.state[second] != CARD_DOWN || b.value[first] != b.value[second])
                    continue;
                ClickCard(first);
                ClickCard(second);
                Press("RETURN");
                b.state[first] = b.state[second] = CARD_TAKEN;
                return true;
            }
        return false;
    }

    static std::string ButtonFor(const std::string& key) {
        const std::map<std::string, std::string> buttons = {
            {"RETURN", "PAD_A"}, {"UP", "PAD_UP"},     {"DOWN", "PAD_DOWN"}, {"LEFT", "PAD_LEFT"},
            {"RIGHT", "PAD_RIGHT"}, {"F12", "PAD_R1"}, {"BACK", "PAD_B"},    {"S", "PAD_Y"},
        };
        const auto found = buttons.find(key);
        EXPECT_NE(found, buttons.end()) << "no button stands for " << key;
        return found == buttons.end() ? key : found->second;
    }

    const ReplayDir& dir_;
    std::string seed_;
    std::string script_;
    int next_ = 1;
    bool controller_ = false;
    bool mouse_ = false;
    ReplayResult result_;
};

// How to stop the reels: as fast as Enter allows, or with the second reel on
// the digit of the first.
enum class Reels { Fast, FirstTwoEqual };

// Plays the game from its first slot or draw to the results, every draw a
// match. Between two runs the model plays on while it can tell what the
// game will do: up to the next slot spin, or a reshuffle.
void PlayToTheEnd(Player& p, Reels reels = Reels::Fast) {
    for (int runs = 0; runs < 100; ++runs) {
        const Json line = p.Run();
        ASSERT_TRUE(InGame(line)) << "frame " << p.next() - 1;
        if (Sub(line) == PLAY_FADE_OUT) break;
        Board board = BoardOf(line);
        const bool slotOn = Game(line)["outcome"].i() != SLOT_OFF;
        int draws = Game(line)["draws"].i();
        if (Sub(line) == PLAY_SLOT) {
            const int outcome = Game(line)["outcome"].i();
            const std::vector<int> shown = Game(line)["reels"].ints();
            p.Press("RETURN");
            if (reels == Reels::FirstTwoEqual) {
                // A reel pressed k frames on has turned k + 1 times; a miss
                // keeps the digit, so the second stops on the first's.
                const int first = (shown[0] + 1) % 10;
                int k = ((first - shown[1] - 1) % 10 + 10) % 10;
                if (k < 2) k += 10;
                p.Wait(k - 2);
            }
            p.Press("RETURN");
            p.Press("RETURN");
            if (outcome == 0) continue;  // the reshuffle: see the new board first
            draws = BonusOf(outcome).draws;
        } else {
            ASSERT_EQ(Sub(line), PLAY_CARDS);
            ASSERT_EQ(Game(line)["flip"].i(), 0);
        }
        int cursor = CursorOf(line);
        while (true) {
            ASSERT_TRUE(p.PlanMatch(board, cursor)) << "no pair in reach at frame " << p.next();
            if (FirstFaceDown(board) < 0) break;
            cursor = FirstFaceDown(board);
            if (--draws == 0) {
                if (slotOn) break;
                draws = 1;
            }
        }
    }
    p.Until([](const Json& l) { return l["scene"].i() == SCENE_RESULT && Sub(l) >= 2; });
}

// A whole game with these weights, from the title to the results.
ReplayResult WholeGame(const std::string& slotFile, int seed, int players, Reels reels = Reels::Fast) {
    ReplayDir dir;
    dir.Write("Slot.txt", slotFile);
    Player p(dir, seed);
    p.StartGame(players);
    PlayToTheEnd(p, reels);
    return p.result();
}

// The first frame of each draw: the card step entered from the next-draw or
// the slot step.
std::vector<const Json*> DrawStarts(const ReplayResult& r) {
    std::vector<const Json*> starts;
    for (size_t i = 1; i < r.trace.size(); ++i)
        if (InGame(r.trace[i]) && Sub(r.trace[i]) == PLAY_CARDS && Sub(r.trace[i - 1]) != PLAY_CARDS)
            starts.push_back(&r.trace[i]);
    return starts;
}

// The trace indexes of the frames in which a third reel stopped.
std::vector<size_t> ThirdReelStops(const ReplayResult& r) {
    std::vector<size_t> stops;
    for (size_t i = 1; i < r.trace.size(); ++i)
        if (InGame(r.trace[i]) && Game(r.trace[i])["stopped"].i() == 3 && Game(r.trace[i - 1])["stopped"].i() != 3)
            stops.push_back(i);
    return stops;
}

void ExpectBoardInvariantThroughout(const ReplayResult& r) {
    int checked = 0;
    for (const Json& line : r.trace) {
        if (!InGame(line)) continue;
        const std::string fault = BoardFault(SceneOf(line));
        ASSERT_EQ(fault, "") << "frame " << line["frame"].i();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(WholeGame, OnePlayerSlotOffScoresEveryPairAndReachesTheResults) {
    ReplayResult r;
    ASSERT_NO_FATAL_FAILURE(r = WholeGame(SLOT_OFF_FILE, 11, 1));
    const Json& end = r.trace.back();
    EXPECT_EQ(end["scene"].i(), SCENE_RESULT);
    EXPECT_EQ(end["scores"].ints(), (std::vector<int>{210, 0, 0, 0}));
    const auto starts = DrawStarts(r);
    ASSERT_EQ(starts.size(), 20u);
    for (const Json* s : starts) {
        EXPECT_EQ(Game(*s)["player"].i(), 1);
        EXPECT_EQ(Game(*s)["draws"].i(), 1);
        EXPECT_EQ(Game(*s)["mult"].i(), 1);
    }
    ExpectBoardInvariantThroughout(r);
}

// Clicks alone, with the slot's default weights: the title, the menu entry for
// two players, every reel, every card and every closing Enter, and the results.
TEST(WholeGame, PlayedByClicksAlone) {
    ReplayDir dir;
    Player p(dir, 17);
    p.UseMouse();
    p.StartGame(2);
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(p));
    p.Until([](const Json& l) { return l["scene"].i() == SCENE_RESULT && Sub(l) == 3; });
    p.Press("RETURN");
    const Json title = p.Until([](const Json& l) { return l["scene"].i() == SCENE_TITLE; });
    const ReplayResult& r = p.result();
    EXPECT_EQ(p.script().find("press"), std::string::npos) << "no key";
    EXPECT_EQ(title["players"].i(), 2);
    const int last = r.FirstFrame([](const Json& l) { return l["scene"].i() == SCENE_RESULT; }) - 1;
    ASSERT_GT(last, 0);
    EXPECT_EQ(Game(r.Frame(last))["pairs"].ints(), std::vector<int>(PAIR_COUNT, 0)) << "every pair taken";
    const std::vector<int> scores = title["scores"].ints();
    EXPECT_GE(scores[0] + scores[1], 210);
    EXPECT_GT(ThirdReelStops(r).size(), 1u);
    ExpectBoardInvariantThroughout(r);
}

TEST(WholeGame, FourPlayersSlotOffPassTheTurnInOrder) {
    ReplayResult r;
    ASSERT_NO_FATAL_FAILURE(r = WholeGame(SLOT_OFF_FILE, 12, 4));
    const auto starts = DrawStarts(r);
    ASSERT_EQ(starts.size(), 20u);
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(Game(*starts[i])["player"].i(), static_cast<int>(i % 4) + 1) << "draw " << i;
        EXPECT_EQ(Game(*starts[i])["draws"].i(), 1);
        EXPECT_EQ(Game(*starts[i])["mult"].i(), 1);
    }
    const std::vector<int> scores = r.trace.back()["scores"].ints();
    EXPECT_EQ(scores[0] + scores[1] + scores[2] + scores[3], 210);
    EXPECT_EQ(r.trace.back()["players"].i(), 4);
    ExpectBoardInvariantThroughout(r);
}

TEST(WholeGame, JackpotAloneGivesThreeDrawsATurnAtTenTimesThePoints) {
    ReplayResult r;
    ASSERT_NO_FATAL_FAILURE(r = WholeGame(OnlyWeight(7), 13, 1));
    EXPECT_EQ(r.trace.back()["scores"].ints(), (std::vector<int>{2100, 0, 0, 0}));
    const auto starts = DrawStarts(r);
    ASSERT_EQ(starts.size(), 20u);
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(Game(*starts[i])["mult"].i(), 10);
        EXPECT_EQ(Game(*starts[i])["draws"].i(), 3 - static_cast<int>(i % 3)) << "draw " << i;
        EXPECT_EQ(Game(*starts[i])["reels"].ints(), (std::vector<int>{7, 7, 7}));
    }
    ExpectBoardInvariantThroughout(r);
}

TEST(WholeGame, ReshuffleAloneMovesOnlyTheCardsInPlay) {
    ReplayResult r;
    ASSERT_NO_FATAL_FAILURE(r = WholeGame(OnlyWeight(0), 14, 1));
    EXPECT_EQ(r.trace.back()["scores"].ints(), (std::vector<int>{210, 0, 0, 0}));
    const std::vector<size_t> stops = ThirdReelStops(r);
    EXPECT_EQ(stops.size(), 20u);
    int moved = 0;
    for (size_t i : stops) {
        const Json& line = r.trace[i];
        EXPECT_EQ(Game(line)["reels"].ints(), (std::vector<int>{0, 0, 0}));
        const Board before = BoardOf(r.trace[i - 1]), after = BoardOf(line);
        EXPECT_EQ(before.state, after.state);
        for (size_t c = 0; c < CELLS; ++c)
            if (after.state[c] == CARD_TAKEN) {
                EXPECT_EQ(after.value[c], 0) << "cell " << c;
            }
        moved += before.value != after.value;
        EXPECT_EQ(BoardFault(SceneOf(line)), "");
    }
    EXPECT_GT(moved, 15);
    ExpectBoardInvariantThroughout(r);
}

TEST(WholeGame, MissAloneNeverShowsThreeEqualReels) {
    ReplayResult r;
    ASSERT_NO_FATAL_FAILURE(r = WholeGame(OnlyWeight(10), 15, 1, Reels::FirstTwoEqual));
    EXPECT_EQ(r.trace.back()["scores"].ints(), (std::vector<int>{210, 0, 0, 0}));
    for (const Json& line : r.trace) {
        if (!InGame(line)) continue;
        const std::vector<int> reels = Game(line)["reels"].ints();
        EXPECT_FALSE(Game(line)["stopped"].i() == 3 && reels[0] == reels[1] && reels[1] == reels[2])
            << line["frame"].i();
    }
    int spins = 0;
    for (size_t i : ThirdReelStops(r)) {
        const std::vector<int> reels = Game(r.trace[i])["reels"].ints();
        spins += reels[0] == reels[1];
    }
    EXPECT_EQ(spins, 20) << "every turn the first two reels stopped on the same digit";
    for (const Json* s : DrawStarts(r)) EXPECT_EQ(Game(*s)["mult"].i(), 1);
}

// The first Enter turns the card and carries the cursor on; the second is
// judged in its own frame; the closing Enter turns a miss back or removes a
// match, and the next draw begins in the frame after.
TEST(Draw, ThreeEnterPressesFrameByFrame) {
    ReplayDir dir;
    dir.Write("Slot.txt", SLOT_OFF_FILE);
    Player p(dir, 21);
    const Json start = p.StartGame(1);
    Board board = BoardOf(start);
    const size_t first = static_cast<size_t>(CursorOf(start));
    ASSERT_EQ(first, 0u);
    Board turned = board;
    turned.state[first] = CARD_UP;
    const int carried = Search(turned, static_cast<int>(first), 'R');
    const int turnFrame = p.next();
    p.Press("RETURN");
    size_t second = static_cast<size_t>(carried);
    if (board.value[second] == board.value[first]) {
        p.Press("RIGHT");
        second = static_cast<size_t>(Search(turned, carried, 'R'));
    }
    ASSERT_NE(board.value[second], board.value[first]);
    const int judgeFrame = p.next();
    p.Press("RETURN");
    const int closeFrame = p.next();
    p.Press("RETURN");
    p.Run();
    ASSERT_TRUE(p.PlanMatch(board, 0));
    p.Run();
    const ReplayResult& r = p.result();

    const Json& turn = r.Frame(turnFrame);
    EXPECT_EQ(Game(r.Frame(turnFrame - 1))["flip"].i(), 0);
    EXPECT_EQ(Game(turn)["flip"].i(), 1);
    EXPECT_EQ(BoardOf(turn).state[first], CARD_UP);
    EXPECT_EQ(CursorOf(turn), carried);
    EXPECT_EQ(Game(turn)["draws"].i(), 1);

    const Json& judged = r.Frame(judgeFrame);
    EXPECT_EQ(Game(r.Frame(judgeFrame - 1))["flip"].i(), 1);
    EXPECT_EQ(Game(judged)["flip"].i(), 3);
    EXPECT_EQ(BoardOf(judged).state[second], CARD_UP);
    EXPECT_EQ(Game(judged)["draws"].i(), 0) << "lowered with the second card";
    EXPECT_EQ(judged["scores"][0].i(), 0);
    EXPECT_EQ(Sub(judged), PLAY_CARDS);

    const Json& closed = r.Frame(closeFrame);
    EXPECT_EQ(BoardOf(closed).state, BoardOf(start).state) << "a miss turns back";
    EXPECT_EQ(Sub(closed), PLAY_NEXT_DRAW);
    const Json& next = r.Frame(closeFrame + 1);
    EXPECT_EQ(Sub(next), PLAY_CARDS);
    EXPECT_EQ(Game(next)["flip"].i(), 0);
    EXPECT_EQ(Game(next)["draws"].i(), 1);
    EXPECT_EQ(Game(next)["player"].i(), 1);
    EXPECT_EQ(CursorOf(next), 0);

    // The match that follows: points and the pair's flag in the frame of the
    // second card, the cells emptied by the closing Enter.
    const int matchFrame = r.FirstFrame([](const Json& l) { return InGame(l) && Game(l)["flip"].i() == 3; },
                                        closeFrame + 1);
    ASSERT_GT(matchFrame, 0);
    const Json& matched = r.Frame(matchFrame);
    const Board up = BoardOf(matched);
    int number = 0, faceUp = 0;
    for (size_t c = 0; c < CELLS; ++c)
        if (up.state[c] == CARD_UP) number = up.value[c], ++faceUp;
    EXPECT_EQ(faceUp, 2);
    EXPECT_EQ(matched["scores"][0].i(), number);
    EXPECT_EQ(Game(matched)["pairs"][static_cast<size_t>(number - 1)].i(), 0);
    EXPECT_EQ(Game(matched)["draws"].i(), 0);
    const Json& removed = r.Frame(matchFrame + 2);
    EXPECT_EQ(BoardOf(removed).state, board.state);
    EXPECT_EQ(removed["scores"][0].i(), number);
    EXPECT_EQ(Sub(removed), PLAY_NEXT_DRAW);
}

// A click on a face-down card turns it as the cursor keys and Enter would: the
// same board, cursor, draw and judging. Clicks elsewhere, or on the card just
// turned, do nothing while a card is to be chosen; with both cards up a click
// anywhere, even on a face-down card, is the closing Enter.
TEST(Draw, ClickOnACardTurnsItAsTheKeysWould) {
    ReplayDir dir;
    dir.Write("Slot.txt", SLOT_OFF_FILE);
    Player keys(dir, 24), clicks(dir, 24);
    const Json start = keys.StartGame(1);
    clicks.StartGame(1);
    const Board board = BoardOf(start);
    const int target = 2 * BOARD_COLUMNS + 5;
    ASSERT_EQ(board.state[target], CARD_DOWN);
    const auto path = PathTo(board, CursorOf(start), target);
    ASSERT_TRUE(path);
    keys.Keys(*path);
    keys.Press("RETURN");
    const Json byKeys = keys.Run();
    const int turned = clicks.next();
    clicks.ClickCard(target);
    const Json byClick = clicks.Run();
    EXPECT_EQ(BoardOf(byClick).state, BoardOf(byKeys).state);
    EXPECT_EQ(CursorOf(byClick), CursorOf(byKeys));
    EXPECT_EQ(Game(byClick)["flip"].i(), 1);
    EXPECT_EQ(Game(byClick)["draws"].i(), Game(byKeys)["draws"].i());

    int partner = 0;
    while (partner == target || board.value[partner] != board.value[target]) ++partner;
    int other = 0;
    while (other == target || other == partner) ++other;
    const int idle = clicks.next();
    clicks.ClickCard(target);       // the card already up
    clicks.Click(320, 50);          // above the board
    clicks.Click(639, 479);         // below it
    const int judged = clicks.next();
    clicks.ClickCard(partner);
    const int closed = clicks.next();
    clicks.ClickCard(other);        // face down, but the draw is to be closed
    clicks.Run();
    const ReplayResult& r = clicks.result();
    for (int f = idle; f < judged; ++f) {
        EXPECT_EQ(BoardOf(r.Frame(f)).state, BoardOf(r.Frame(turned)).state) << "frame " << f;
        EXPECT_EQ(Game(r.Frame(f))["flip"].i(), 1) << "frame " << f;
        EXPECT_EQ(CursorOf(r.Frame(f)), CursorOf(byClick)) << "frame " << f;
    }
    EXPECT_EQ(Game(r.Frame(judged))["flip"].i(), 3);
    EXPECT_EQ(Game(r.Frame(judged))["draws"].i(), 0);
    EXPECT_EQ(r.Frame(judged)["scores"][0].i(), board.value[target]);
    const Board after = BoardOf(r.Frame(closed));
    EXPECT_EQ(Sub(r.Frame(closed)), PLAY_NEXT_DRAW);
    EXPECT_EQ(after.state[target], CARD_TAKEN);
    EXPECT_EQ(after.state[partner], CARD_TAKEN);
    EXPECT_EQ(after.state[other], CARD_DOWN);
}

// A controller alone, as one more keyboard: the menu entry for two players,
// a draw that matches a pair (A turns the first card, A the second, which is
// judged, A closes the draw), and the right shoulder ends the game.
TEST(Draw, PlayedWithAController) {
    ReplayDir dir;
    dir.Write("Slot.txt", SLOT_OFF_FILE);
    Player p(dir, 23);
    p.UseController();
    const Json start = p.StartGame(2);
    ASSERT_EQ(start["players"].i(), 2);
    Board board = BoardOf(start);
    const int drawn = p.next();
    ASSERT_TRUE(p.PlanMatch(board, CursorOf(start)));
    const int ended = p.next();
    p.Press("F12");
    p.Until([](const Json& l) { return l["scene"].i() == SCENE_RESULT; });
    const ReplayResult& r = p.result();
    EXPECT_EQ(p.script().find("RETURN"), std::string::npos) << "no key of the keyboard";

    const auto flip = [](const Json& l) { return InGame(l) ? Game(l)["flip"].i() : -1; };
    const int turned = r.FirstFrame([&](const Json& l) { return flip(l) == 1; }, drawn);
    ASSERT_GT(turned, 0);
    EXPECT_EQ(flip(r.Frame(turned - 1)), 0);
    const Board one = BoardOf(r.Frame(turned));
    EXPECT_EQ(std::count(one.state.begin(), one.state.end(), CARD_UP), 1);

    const int judged = r.FirstFrame([&](const Json& l) { return flip(l) == 3; }, turned);
    ASSERT_GT(judged, 0);
    const Board two = BoardOf(r.Frame(judged));
    int number = 0;
    for (size_t c = 0; c < CELLS; ++c)
        if (two.state[c] == CARD_UP) number = two.value[c];
    EXPECT_EQ(std::count(two.state.begin(), two.state.end(), CARD_UP), 2);
    EXPECT_GT(number, 0);
    EXPECT_EQ(r.Frame(judged)["scores"][0].i(), number) << "a match for player 1";

    const int closed = r.FirstFrame([](const Json& l) { return InGame(l) && Sub(l) == PLAY_NEXT_DRAW; }, judged);
    ASSERT_GT(closed, 0);
    ASSERT_LT(closed, ended);
    EXPECT_EQ(BoardOf(r.Frame(closed)).state, board.state) << "the pair left the board";
    EXPECT_EQ(Game(r.Frame(closed + 1))["player"].i(), 2);

    EXPECT_EQ(Sub(r.Frame(ended)), PLAY_FADE_OUT) << "the right shoulder is F12";
    EXPECT_EQ(r.trace.back()["scores"][0].i(), number);
}

// Holding a cursor key: one step at once, none before the 30th frame of
// holding, then one in every frame whose frameCounter is a multiple of 10.
TEST(Draw, HeldCursorKeyRepeatsInPhaseWithTheFrameCounter) {
    ReplayDir dir;
    dir.Write("Slot.txt", SLOT_OFF_FILE);
    for (const char* key : {"RIGHT", "DOWN"}) {
        Player p(dir, 22);
        const Json start = p.StartGame(2);
        const Board board = BoardOf(start);
        const int held = p.next() + 3;
        const int released = held + 75;
        p.Add(std::to_string(held) + " down " + key + "\n" + std::to_string(released) + " up " + key + "\n");
        p.Wait(released + 5 - p.next());
        p.Run();
        const ReplayResult& r = p.result();
        int cursor = CursorOf(start);
        std::vector<int> moves;
        for (int f = held - 2; f < released + 5; ++f) {
            const Json& line = r.Frame(f);
            ASSERT_EQ(line["frame"].i(), f);
            const bool counts = f >= held && f < released && (f == held || (f - held + 1 >= 30 && f % 10 == 0));
            if (counts) {
                cursor = Search(board, cursor, key[0]);
                moves.push_back(f);
            }
            EXPECT_EQ(CursorOf(line), cursor) << key << " frame " << f;
        }
        EXPECT_EQ(moves.size(), 6u) << "at once, then " << moves.size() - 1 << " repeats";
    }
}

TEST(F12, EndsTheGameAtTheSlotOnTheBoardAndInTheFadeInWithTheSlotOn) {
    const struct {
        const char* slot;
        int sub;  // the step in which F12 is pressed
        bool ends;
    } cases[] = {
        {"", PLAY_SLOT, true},
        {SLOT_OFF_FILE, PLAY_CARDS, true},
        {"", PLAY_FADE_IN, true},
        {SLOT_OFF_FILE, PLAY_FADE_IN, false},
    };
    for (const auto& c : cases) {
        ReplayDir dir;
        if (*c.slot) dir.Write("Slot.txt", c.slot);
        Player p(dir, 31);
        p.ChoosePlayers(1);
        const Json at = p.Until([&](const Json& l) {
            return InGame(l) && Sub(l) == c.sub && (c.sub != PLAY_FADE_IN || Game(l)["fade"].num() >= 40);
        });
        const double fade = Game(at)["fade"].num();
        const int pressed = p.next();
        p.Press("F12");
        const Json end =
            p.Until([](const Json& l) { return l["scene"].i() == SCENE_RESULT || (InGame(l) && Sub(l) == PLAY_CARDS); });
        const ReplayResult& r = p.result();
        const Json& line = r.Frame(pressed);
        SCOPED_TRACE(std::string("slot ") + (*c.slot ? "off" : "on") + ", step " + std::to_string(c.sub));
        if (!c.ends) {
            EXPECT_EQ(Sub(line), PLAY_FADE_IN);
            EXPECT_EQ(Sub(end), PLAY_CARDS);
            continue;
        }
        EXPECT_EQ(Sub(line), PLAY_FADE_OUT);
        EXPECT_EQ(Game(line)["fade"].num(), c.sub == PLAY_FADE_IN ? fade + 4.25 : 255.0);
        EXPECT_EQ(Game(r.Frame(pressed + 1))["fade"].num(), Game(line)["fade"].num() - 4.25);
        const int frames = static_cast<int>((Game(line)["fade"].num() + 4.24) / 4.25);
        EXPECT_EQ(end["frame"].i(), pressed + frames + 1) << "faded out, then released";
        EXPECT_EQ(end["ran"].i(), SCENE_GAME);
        EXPECT_EQ(end["scores"].ints(), (std::vector<int>{0, 0, 0, 0}));
    }
}

TEST(SlotFile, CreatedWithTheDefaultsWhenMissingAndReadAtEveryGame) {
    const std::vector<int> defaults = {150, 75, 125, 75, 125, 75, 125, 50, 125, 75, 2000};
    ReplayDir dir;
    const auto firstSpin = [&] {
        Player p(dir, 41);
        p.ChoosePlayers(1);
        return p.Until([](const Json& l) { return InGame(l) && Sub(l) == PLAY_SLOT; });
    };
    EXPECT_EQ(Game(firstSpin())["weights"].ints(), defaults);
    EXPECT_EQ(dir.Read("Slot.txt"), "150\n75\n125\n75\n125\n75\n125\n50\n125\n75\n2000\n");

    dir.Write("Slot.txt", OnlyWeight(7));
    const Json spin = firstSpin();
    EXPECT_EQ(Game(spin)["weights"].ints(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Game(spin)["outcome"].i(), 7);

    std::remove(dir.File("Slot.txt").c_str());
    EXPECT_EQ(Game(firstSpin())["weights"].ints(), defaults);
    EXPECT_EQ(dir.Read("Slot.txt"), "150\n75\n125\n75\n125\n75\n125\n50\n125\n75\n2000\n");
}

// Two games in one run: the second reads the file again (here it was
// created by the first).
TEST(SlotFile, EachGameLoadsTheWeightsAgain) {
    ReplayDir dir;
    Player p(dir, 42);
    p.StartGame(1);
    p.Press("F12");
    p.Until([](const Json& l) { return l["scene"].i() == SCENE_RESULT && Sub(l) == 3; });
    p.Press("RETURN");
    const Json second = p.StartGame(3);
    EXPECT_EQ(Game(second)["weights"].ints()[10], 2000);
    EXPECT_EQ(second["players"].i(), 3);
    int loads = 0;
    for (const Json& line : p.result().trace) loads += InGame(line) && Sub(line) == PLAY_START_MUSIC;
    EXPECT_EQ(loads, 2);
}

TEST(SlotFile, BadFilesPlayWithTheDefaultsAndStayAsTheyAre) {
    const char* const bad[] = {
        "1 2 3\n",
        "75 75 75 75 75 75 75 75 75 75 many\n",
        "2147483647 2147483647 0 0 0 0 0 0 0 0 0\n",
    };
    for (const char* contents : bad) {
        ReplayDir dir;
        dir.Write("Slot.txt", contents);
        Player p(dir, 43);
        p.ChoosePlayers(1);
        const Json spin = p.Until([](const Json& l) { return InGame(l) && Sub(l) == PLAY_SLOT; });
        EXPECT_EQ(Game(spin)["weights"].ints()[10], 2000) << contents;
        EXPECT_EQ(dir.Read("Slot.txt"), contents);
        EXPECT_NE(p.result().err.find("Slot.txt"), std::string::npos) << "said on stderr";
    }
    ReplayDir dir;
    std::filesystem::create_symlink("nowhere/Slot.txt", dir.File("Slot.txt"));
    Player p(dir, 43);
    p.ChoosePlayers(1);
    const Json spin = p.Until([](const Json& l) { return InGame(l) && Sub(l) == PLAY_SLOT; });
    EXPECT_EQ(Game(spin)["weights"].ints()[10], 2000);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Slot.txt")));
}

const int WHITE[3] = {255, 255, 255};

// A picture of the back buffer as the runner saved it.
struct Shot {
    std::vector<uint8_t> rgb;

    explicit Shot(const std::string& path) : rgb(ReadPng(path, PNG_FORMAT_RGB).pixels) {
        EXPECT_EQ(rgb.size(), 640u * 480 * 3) << path;
    }
    // Pixels of the rectangle within 8 of the colour in every channel.
    int Count(int left, int top, int right, int bottom, const int (&color)[3]) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const uint8_t* p = &rgb[static_cast<size_t>((y * 640 + x) * 3)];
                n += std::abs(p[0] - color[0]) <= 8 && std::abs(p[1] - color[1]) <= 8 && std::abs(p[2] - color[2]) <= 8;
            }
        return n;
    }
    // The same inside card cell c.
    int InCell(int c, const int (&color)[3]) const {
        const int x = 64 * (c % BOARD_COLUMNS), y = 72 * (c / BOARD_COLUMNS) + 100;
        return Count(x, y, x + 64, y + 72, color);
    }
    // Whether the middle of cell c, clear of the texts below the board, is all white.
    bool WhiteCard(int c) const {
        const int x = 64 * (c % BOARD_COLUMNS), y = 72 * (c / BOARD_COLUMNS) + 100;
        return Count(x + 8, y + 8, x + 56, y + 64, WHITE) == 48 * 56;
    }
};

// A turn on the play screen with a white card back: the cursor label over a
// card while one may be chosen, face-up numbers in the colour of their number
// with no card under them, the scores, the multiplier and the draws.
TEST(PlayScreen, EachStepOfADrawIsDrawnWhereItBelongs) {
    ReplayDir dir;
    dir.Write("Slot.txt", SLOT_OFF_FILE);
    std::filesystem::create_directories(dir.File("media/image"));
    const uint8_t white[3] = {255, 255, 255};
    ASSERT_TRUE(WriteSolidPng(dir.File("media/image/card.png"), 64, 72, PNG_FORMAT_RGB, white));

    Player p(dir, 51);
    const Json start = p.StartGame(2);
    const Board board = BoardOf(start);
    p.Add(std::to_string(p.next() - 1) + " shot choose.png\n");
    const int first = CursorOf(start);
    Board turned = board;
    turned.state[static_cast<size_t>(first)] = CARD_UP;
    const int second = Search(turned, first, 'R');
    p.Press("RETURN");
    p.Add(std::to_string(p.next() - 2) + " shot first.png\n");
    p.Press("RETURN");
    p.Add(std::to_string(p.next() - 2) + " shot judged.png\n");
    p.Run();

    const int(&P1)[3] = PLAYER_COLOR[0];
    const int(&P2)[3] = PLAYER_COLOR[1];
    const auto numberColor = [&](int c) -> const int(&)[3] {
        return PLAYER_COLOR[(board.value[static_cast<size_t>(c)] + 3) % 4];
    };
    const Shot choose(dir.File("choose.png"));
    EXPECT_GT(choose.InCell(first, P1), 50) << "1P over the card under the cursor";
    EXPECT_GT(choose.InCell(first, WHITE), 500) << "over the card";
    for (int c = 0; c < CELLS; ++c) {
        if (c == first) continue;
        EXPECT_TRUE(choose.WhiteCard(c)) << "face down: the card " << c;
    }
    EXPECT_GT(choose.Count(0, 380, 200, 430, P1), 100) << "1P:0000";
    EXPECT_GT(choose.Count(200, 380, 400, 430, P2), 100) << "2P:0000 after it";
    EXPECT_GT(choose.Count(400, 380, 640, 480, P1), 200) << "multiplier and draws in player 1's colour";
    EXPECT_GT(choose.Count(440, 0, 640, 50, P1), 100) << "TURN:1P";

    const Shot one(dir.File("first.png"));
    EXPECT_EQ(one.InCell(first, WHITE), 0) << "no card under a face-up number";
    EXPECT_GT(one.InCell(first, numberColor(first)), 50);
    EXPECT_GT(one.InCell(second, P1), 50) << "the cursor carried on";

    const Shot two(dir.File("judged.png"));
    EXPECT_GT(two.InCell(second, numberColor(second)), 50);
    EXPECT_EQ(two.InCell(second, WHITE), 0);
    const int next = Search(turned, second, 'R');
    EXPECT_TRUE(two.WhiteCard(next)) << "no cursor label once two cards are up";
}

// Four cards on the corners of a rectangle whose rows and columns hold no
// other card, the first of them first in board order: every search from a
// corner finds another corner, so the first card of every draw is a corner;
// F12 still ends the game.
TEST(Cursor, RectangleOfFourCardsHoldsTheCursorUntilF12) {
    ReplayDir dir;
    dir.Write("Slot.txt", SLOT_OFF_FILE);
    Player p(dir, 60);
    Board board = BoardOf(p.StartGame(1));
    const auto partner = [&](int c) {
        for (int i = 0; i < CELLS; ++i)
            if (i != c && board.value[static_cast<size_t>(i)] == board.value[static_cast<size_t>(c)]) return i;
        return -1;
    };
    // A rectangle in the top row and another, its four numbers different and
    // their partners outside its rows and columns.
    std::set<int> corners, keep;
    for (int y = 1; y < BOARD_ROWS && corners.empty(); ++y)
        for (int x1 = 0; x1 < BOARD_COLUMNS && corners.empty(); ++x1)
            for (int x2 = x1 + 1; x2 < BOARD_COLUMNS && corners.empty(); ++x2) {
                const std::set<int> cells = {x1, x2, x1 + 10 * y, x2 + 10 * y};
                std::set<int> numbers;
                bool apart = true;
                for (int c : cells) {
                    numbers.insert(board.value[static_cast<size_t>(c)]);
                    const int px = partner(c) % 10, py = partner(c) / 10;
                    apart &= px != x1 && px != x2 && py != 0 && py != y;
                }
                if (apart && numbers.size() == 4) corners = cells, keep = numbers;
            }
    ASSERT_EQ(corners.size(), 4u) << "the deal of this seed has such a rectangle";

    // Every other pair matched first.
    int cursor = FirstFaceDown(board);
    for (int pairs = 0; pairs < 16; ++pairs) {
        ASSERT_TRUE(p.PlanMatch(board, cursor, keep));
        cursor = FirstFaceDown(board);
    }
    ASSERT_EQ(corners.count(cursor), 1u);
    const int trapped = p.next();
    p.Keys("RDLURRDDLLUU");
    p.Press("RETURN");
    p.Press("RETURN");  // the corner the cursor was carried on to: a miss
    p.Press("RETURN");
    p.Keys("DRULLD");
    const int pressed = p.next();
    p.Press("F12");
    const Json end = p.Until([](const Json& l) { return l["scene"].i() == SCENE_RESULT; });
    const ReplayResult& r = p.result();
    int faceUp = 0;
    for (int f = trapped; f < pressed; ++f) {
        const Json& line = r.Frame(f);
        if (Game(line)["flip"].i() == 0) {
            EXPECT_EQ(corners.count(CursorOf(line)), 1u) << "frame " << f;
        }
        const Board b = BoardOf(line);
        for (size_t c = 0; c < CELLS; ++c) {
            if (b.state[c] != CARD_UP) continue;
            EXPECT_EQ(corners.count(static_cast<int>(c)), 1u);
            ++faceUp;
        }
    }
    EXPECT_GT(faceUp, 0) << "two corners were turned";
    int removed = 0;
    for (int v = 1; v <= PAIR_COUNT; ++v) removed += keep.count(v) ? 0 : v;
    EXPECT_EQ(end["scores"][0].i(), removed);
    EXPECT_EQ(Sub(r.Frame(pressed)), PLAY_FADE_OUT);
}

}  // namespace
