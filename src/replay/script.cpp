/*
 * Turns a script's text into lists of events ordered by frame, then plays them back as key, button
 * and pointer state. ParseScript fills the lists; ScriptKeyboard and ScriptMouse each walk theirs
 * with a cursor that only moves forward, so frames must be asked for in ascending order. The
 * keyboard's Fill and Pad share one cursor and may come in either order within a frame.
 */
#include "replay/script.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/keys.h"

namespace {

// Takes digits only, so a sign refuses the word; out is written only on success.
bool ParseInt(const std::string& word, long lo, long hi, int* out) {
    if (word.empty() || word.size() > 10) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    const long v = std::stol(word);
    if (v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// The scan code of a key's script name, or -1.
int ScriptKeyCode(const std::string& name) {
    for (const auto& k : GAME_KEYS)
        if (name == k.name) return k.code;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return KEY_LETTERS[name[0] - 'A'];
    int code;
    // Any other word is a raw scan code, kept to 0..255 because it later indexes the 256-byte key
    // state.
    return ParseInt(name, 0, 255, &code) ? code : -1;
}

// The controller button of a script name, or 0.
uint32_t ScriptPadButton(const std::string& name) {
    for (const auto& b : PAD_BUTTONS)
        if (name == b.name) return b.button;
    return 0;
}

}  // namespace

// Stops at the first bad line; script then still holds the events of the lines before it,
// unsorted.
bool ParseScript(const std::string& text, Script* script, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    constexpr int MAX_FRAME = 1 << 30;
    while (std::getline(lines, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const char* why) {
            *error = "line " + std::to_string(lineNo) + ": " + why + ": " + line;
            return false;
        };
        int frame;
        if (!ParseInt(w[0], 1, MAX_FRAME, &frame)) return fail("a frame number 1 or more comes first");
        // Every verb takes an argument, so w[2] can be read below without another check.
        if (w.size() < 3) return fail("too few words");
        const std::string& verb = w[1];
        if (verb == "down" || verb == "up" || verb == "press" || verb == "hold") {
            const int code = ScriptKeyCode(w[2]);
            // A key name wins over a button name; code -1 marks the change as a button's.
            const uint32_t button = code < 0 ? ScriptPadButton(w[2]) : 0;
            if (code < 0 && button == 0) return fail("unknown key");
            int length = 0;
            if (verb == "hold") {
                if (w.size() != 4 || !ParseInt(w[3], 1, MAX_FRAME, &length)) return fail("hold needs a frame count");
            } else if (w.size() != 3) {
                return fail("too many words");
            }
            if (verb == "press") length = 1;
            // "10 hold Z 5" goes down at 10 and up at 15, so frames 10 to 14 see the key held.
            script->keys.push_back({frame, code, button, verb != "up"});
            if (length > 0) script->keys.push_back({frame + length, code, button, false});
            script->lastFrame = std::max(script->lastFrame, frame + std::max(length, 0));
        } else if (verb == "shot" || verb == "view") {
            // The file name comes from the raw line, not from w, so spaces inside it survive.
            // Searching past the verb's four letters keeps "5 shot shot.png" from matching the
            // verb itself.
            const size_t at = line.find(w[2], line.find(verb) + 4);
            std::string file = line.substr(at);
            file.erase(file.find_last_not_of(" \t\r") + 1);
            (verb == "shot" ? script->shots : script->views).push_back({frame, file});
            script->lastFrame = std::max(script->lastFrame, frame);
        } else if (verb == "move" || verb == "click") {
            int x, y;
            if (w.size() != 4 || !ParseInt(w[2], 0, 100000, &x) || !ParseInt(w[3], 0, 100000, &y))
                return fail("a pointer needs X and Y");
            script->pointer.push_back({frame, x, y, verb == "click"});
            script->lastFrame = std::max(script->lastFrame, frame);
        } else if (verb == "cost") {
            int ms;
            if (w.size() != 3 || !ParseInt(w[2], 0, 1000000, &ms)) return fail("cost needs milliseconds");
            script->costs.push_back({frame, ms});
            script->lastFrame = std::max(script->lastFrame, frame);
        } else {
            return fail("unknown command");
        }
    }
    auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    // The sort must be stable: events of one frame apply in script order. With presses at 10 and
    // 11, the release at 11 comes before the second press, so the key is still down on 11.
    std::stable_sort(script->keys.begin(), script->keys.end(), byFrame);
    std::stable_sort(script->shots.begin(), script->shots.end(), byFrame);
    std::stable_sort(script->views.begin(), script->views.end(), byFrame);
    std::stable_sort(script->costs.begin(), script->costs.end(), byFrame);
    std::stable_sort(script->pointer.begin(), script->pointer.end(), byFrame);
    return true;
}

void ScriptKeyboard::Advance(int frame) {
    // Catches up on all changes due by this frame; a second call for the same frame finds nothing
    // left to do.
    for (; next_ < changes_.size() && changes_[next_].frame <= frame; ++next_) {
        const ScriptKeyChange& c = changes_[next_];
        if (c.code >= 0) state_[c.code] = c.down ? 1 : 0;
        else pad_ = c.down ? pad_ | c.button : pad_ & ~c.button;
    }
}

void ScriptKeyboard::Fill(int frame, uint8_t keys[256]) {
    Advance(frame);
    std::memcpy(keys, state_, 256);
}

uint32_t ScriptKeyboard::Pad(int frame) {
    Advance(frame);
    return pad_;
}

void ScriptMouse::Fill(int frame, MouseSample* sample) {
    *sample = {x_, y_, 0, 0};
    for (; next_ < lines_.size() && lines_[next_].frame <= frame; ++next_) {
        const ScriptPointer& p = lines_[next_];
        // Compared with the line before, so moving away and back within one frame still counts as
        // movement.
        sample->moved |= p.x != x_ || p.y != y_;
        x_ = p.x;
        y_ = p.y;
        // The first click of a frame is where the game takes it.
        if (!sample->clicked) {
            // With a click at 10,10 and then a move to 50,50 in one frame, the sample keeps 10,10
            // and the next frame starts from 50,50.
            sample->x = x_;
            sample->y = y_;
        }
        sample->clicked |= p.click;
    }
}
