#include "scenes/game/computer.h"

#include "scenes/game/play.h"

namespace {

// The pace, in frames (60 a second).
constexpr int SLOT_PAUSE = 24;   // before each reel is stopped
constexpr int THINK_PAUSE = 20;  // as a draw begins, and after its first card
constexpr int KEY_GAP = 6;       // from one key press to the next
constexpr int TURN_PAUSE = 15;   // on the card, before it is turned
constexpr int LOOK_PAUSE = 40;   // both cards up, before the closing Enter

// How likely a mind keeps a card it has seen face up, in percent, by
// strength: a card it does not keep it has forgotten once the card is face
// down again, until it sees it anew. The strong one forgets nothing. Tuned in
// two-player games with the slot on (bench_computer): strong beats medium in
// about 84 games of 100, medium beats weak in 93, strong beats weak in 96.
constexpr int REMEMBER_PERCENT[] = {0, 15, 55, 100};

// The cursor keys, in the order the breadth-first search tries them.
const struct {
    char direction;
    uint32_t key;
} MOVES[] = {{'L', COMPUTER_KEY_LEFT}, {'R', COMPUTER_KEY_RIGHT}, {'U', COMPUTER_KEY_UP}, {'D', COMPUTER_KEY_DOWN}};
constexpr int MOVE_COUNT = 4;

const struct {
    uint32_t bit;
    int code;
} KEY_CODES[] = {{COMPUTER_KEY_ENTER, KEY_RETURN},
                 {COMPUTER_KEY_LEFT, KEY_LEFT},
                 {COMPUTER_KEY_RIGHT, KEY_RIGHT},
                 {COMPUTER_KEY_UP, KEY_UP},
                 {COMPUTER_KEY_DOWN, KEY_DOWN}};

CardSlot& At(CardSlot (&cells)[BOARD_COLUMNS][BOARD_ROWS], int cell) {
    return cells[cell % BOARD_COLUMNS][cell / BOARD_COLUMNS];
}
const CardSlot& At(const TableView& view, int cell) { return view.cells[cell % BOARD_COLUMNS][cell / BOARD_COLUMNS]; }

// xorshift32: small, and the same on every build.
uint32_t NextRandom(ComputerMind& mind) {
    uint32_t x = mind.random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return mind.random = x;
}

// 0 to count - 1, each as likely.
int RandomBelow(ComputerMind& mind, int count) {
    return static_cast<int>((static_cast<uint64_t>(NextRandom(mind)) * static_cast<uint32_t>(count)) >> 32);
}

bool Remembers(ComputerMind& mind) {
    const int percent = REMEMBER_PERCENT[mind.strength];
    return percent >= 100 || RandomBelow(mind, 100) < percent;
}

// The cursor's reach over the cells' states: for every cell, whether the
// cursor keys can bring the cursor there from start, and the first key of a
// shortest way (-1 at the start itself).
struct Paths {
    bool reached[TABLE_CELLS];
    int firstMove[TABLE_CELLS];
};

Paths PathsFrom(const CardSlot (&cells)[BOARD_COLUMNS][BOARD_ROWS], int start) {
    Paths paths{};
    int queue[TABLE_CELLS];
    int head = 0, tail = 0;
    paths.reached[start] = true;
    paths.firstMove[start] = -1;
    queue[tail++] = start;
    while (head < tail) {
        const int at = queue[head++];
        for (int m = 0; m < MOVE_COUNT; ++m) {
            const int next = CursorSearch(cells, at, MOVES[m].direction);
            if (paths.reached[next]) continue;
            paths.reached[next] = true;
            paths.firstMove[next] = at == start ? m : paths.firstMove[at];
            queue[tail++] = next;
        }
    }
    return paths;
}

// A face-down card the cursor can reach.
bool Reachable(const TableView& view, const Paths& paths, int cell) {
    return paths.reached[cell] && At(view, cell).state == CARD_DOWN;
}

// One of the face-down cards the cursor can reach that the mind does not
// know, each as likely; when it knows them all, one of them all.
int UnknownCard(ComputerMind& mind, const TableView& view, const Paths& paths) {
    int unknown[TABLE_CELLS], any[TABLE_CELLS];
    int unknownCount = 0, anyCount = 0;
    for (int c = 0; c < TABLE_CELLS; ++c) {
        if (!Reachable(view, paths, c)) continue;
        any[anyCount++] = c;
        if (mind.known[c] == 0) unknown[unknownCount++] = c;
    }
    if (unknownCount > 0) return unknown[RandomBelow(mind, unknownCount)];
    return anyCount > 0 ? any[RandomBelow(mind, anyCount)] : -1;
}

// Whether the pair on first and second can be turned in this draw: first in
// reach now, second from where the cursor stands once first is up.
bool PairInReach(const TableView& view, const Paths& paths, int first, int second) {
    if (!Reachable(view, paths, first)) return false;
    CardSlot cells[BOARD_COLUMNS][BOARD_ROWS];
    for (int c = 0; c < TABLE_CELLS; ++c) At(cells, c) = At(view, c);
    At(cells, first).state = CARD_UP;
    return PathsFrom(cells, CursorSearch(cells, first, 'R')).reached[second];
}

// The first card of a draw: a remembered pair, the highest first, else a
// card it does not know. Only what the cursor can reach counts: a pair out of
// reach waits for a later draw, and where every card in reach is known it
// turns one of those.
int FirstCard(ComputerMind& mind, const TableView& view, const Paths& paths) {
    for (int number = PAIR_COUNT; number >= 1; --number) {
        int cards[2];
        int count = 0;
        for (int c = 0; c < TABLE_CELLS && count < 2; ++c)
            if (At(view, c).state == CARD_DOWN && mind.known[c] == number) cards[count++] = c;
        if (count < 2) continue;
        if (PairInReach(view, paths, cards[0], cards[1])) return cards[0];
        if (PairInReach(view, paths, cards[1], cards[0])) return cards[1];
    }
    return UnknownCard(mind, view, paths);
}

// The second card: the first one's mate when it remembers where it lies and
// can reach it, else a card it does not know; one it knows to differ only
// when nothing else is in reach.
int SecondCard(ComputerMind& mind, const TableView& view, const Paths& paths) {
    int number = 0;
    for (int c = 0; c < TABLE_CELLS && number == 0; ++c)
        if (At(view, c).state == CARD_UP) number = At(view, c).value;
    for (int c = 0; c < TABLE_CELLS; ++c)
        if (mind.known[c] == number && number > 0 && Reachable(view, paths, c)) return c;
    return UnknownCard(mind, view, paths);
}

// The mind sees the table: a reshuffle voids what it knew of the face-down
// cards, a pair taken is gone, and a card just turned up is kept (or not).
void Watch(ComputerMind& mind, const TableView& view) {
    if (view.reshuffles != mind.reshuffles) {
        for (int& number : mind.known) number = 0;
        mind.reshuffles = view.reshuffles;
    }
    for (int c = 0; c < TABLE_CELLS; ++c) {
        const CardSlot& cell = At(view, c);
        if (cell.state == CARD_TAKEN) mind.known[c] = 0;
        if (cell.state == CARD_UP && mind.lastStates[c] != CARD_UP && Remembers(mind)) mind.known[c] = cell.value;
        mind.lastStates[c] = cell.state;
    }
}

// Each reel, each card of a draw and its closing press is a moment of its own.
int MomentOf(const TableView& view) {
    return view.phase + 4 * (view.flipCount + 8 * (view.reelsStopped + 4 * view.currentPlayer));
}

int PauseAt(const TableView& view) {
    if (view.phase == TABLE_SLOT) return SLOT_PAUSE;
    if (view.phase != TABLE_CARDS) return 0;
    return view.flipCount < 2 ? THINK_PAUSE : LOOK_PAUSE;
}

// Towards the card it goes for, one cursor key at a time; on it, a pause and
// then Enter.
uint32_t TowardsCard(ComputerMind& mind, const TableView& view) {
    const Paths paths = PathsFrom(view.cells, view.cursor);
    if (mind.target < 0 || !Reachable(view, paths, mind.target)) {
        mind.target = view.flipCount == 0 ? FirstCard(mind, view, paths) : SecondCard(mind, view, paths);
        mind.aimed = false;
    }
    if (mind.target < 0) return 0;
    if (mind.target != view.cursor) return MOVES[paths.firstMove[mind.target]].key;
    if (!mind.aimed) {
        mind.aimed = true;
        mind.wait = TURN_PAUSE;
        return 0;
    }
    return COMPUTER_KEY_ENTER;
}

// The keys of the mind's own turn in this frame.
uint32_t Act(ComputerMind& mind, const TableView& view) {
    if (mind.held != 0) {
        mind.held = 0;
        return 0;
    }
    const int moment = MomentOf(view);
    if (moment != mind.moment) {
        mind.moment = moment;
        mind.target = -1;
        mind.aimed = false;
        mind.wait = PauseAt(view);
    }
    if (mind.wait > 0) {
        mind.wait -= 1;
        return 0;
    }
    uint32_t key = 0;
    if (view.phase == TABLE_SLOT || (view.phase == TABLE_CARDS && view.flipCount >= 2))
        key = COMPUTER_KEY_ENTER;
    else if (view.phase == TABLE_CARDS)
        key = TowardsCard(mind, view);
    if (key != 0) {
        mind.held = key;
        mind.wait = KEY_GAP - 2;  // the frame it is let go in counts
    }
    return key;
}

// splitmix32's finaliser: seeds far apart for the seats of one seed.
uint32_t Mix(uint32_t x) {
    x = (x ^ (x >> 16)) * 0x45D9F3Bu;
    x = (x ^ (x >> 16)) * 0x45D9F3Bu;
    return x ^ (x >> 16);
}

}  // namespace

TableView TableViewOf(const PlayScene& scene) {
    TableView view{};
    for (int x = 0; x < BOARD_COLUMNS; ++x) {
        for (int y = 0; y < BOARD_ROWS; ++y) {
            const CardSlot& cell = scene.board.cells[x][y];
            view.cells[x][y] = {cell.state == CARD_UP ? cell.value : 0, cell.state};
        }
    }
    view.cursor = scene.board.cursorX + BOARD_COLUMNS * scene.board.cursorY;
    view.flipCount = scene.board.flipCount;
    view.phase = gameState.subState == PLAY_SLOT    ? TABLE_SLOT
                 : gameState.subState == PLAY_CARDS ? TABLE_CARDS
                                                    : TABLE_ELSEWHERE;
    view.reelsStopped = scene.slot.reelsStopped;
    view.currentPlayer = scene.currentPlayer;
    view.drawsLeft = scene.drawsLeft;
    view.reshuffles = scene.slot.reshuffles;
    return view;
}

void ComputersStart(PlayScene& scene, uint32_t seed) {
    for (int seat = 0; seat < SEAT_COUNT; ++seat) ComputerTakesSeat(scene, seat, seed);
}

void ComputerTakesSeat(PlayScene& scene, int seat, uint32_t seed) {
    ComputerMind& mind = scene.computers.minds[seat];
    mind = ComputerMind{};
    mind.strength = seat < playerCount ? seatKinds[seat] : SEAT_PERSON;
    mind.random = Mix(seed + 0x9E3779B9u * static_cast<uint32_t>(seat + 1)) | 1u;
    mind.moment = -1;
    mind.target = -1;
    mind.reshuffles = scene.slot.reshuffles;
}

uint32_t ComputersFrame(PlayScene& scene) {
    const TableView view = TableViewOf(scene);
    for (ComputerMind& mind : scene.computers.minds)
        if (mind.strength != SEAT_PERSON) Watch(mind, view);
    const int seat = view.currentPlayer - 1;
    if (seat < 0 || seat >= SEAT_COUNT || seatKinds[seat] == SEAT_PERSON) return 0;
    ComputerMind& mind = scene.computers.minds[seat];
    return mind.strength == SEAT_PERSON ? 0 : Act(mind, view);
}

void HoldComputerKeys(uint32_t held, int32_t holdFrames[256]) {
    for (const auto& k : KEY_CODES) holdFrames[k.code] = held & k.bit ? holdFrames[k.code] + 1 : 0;
}
