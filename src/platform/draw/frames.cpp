// The frame's record of draw calls, composed into the back buffer only when
// the picture is looked at, and not at all when it is the one standing there.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core.h"

namespace {

static_assert(std::has_unique_object_representations_v<core::DrawCall>, "calls compare byte by byte");

struct Frame {
    std::vector<core::DrawCall> calls;
    std::string text;  // the texts of the calls, each null-terminated

    void Clear() {  // keeping the memory for the next frame
        calls.clear();
        text.clear();
    }
};

bool SameCall(const Frame& a, size_t i, const Frame& b, size_t j) {
    core::DrawCall x = a.calls[i], y = b.calls[j];
    if (x.kind == core::DRAW_TEXT && y.kind == core::DRAW_TEXT &&
        std::strcmp(a.text.data() + x.textAt, b.text.data() + y.textAt) != 0)
        return false;
    x.textAt = y.textAt = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

DrawRect BoxOf(const Frame& f, size_t i) {
    const core::DrawCall& c = f.calls[i];
    if (c.kind == core::DRAW_CLEAR) return {c.x, c.y, c.right, c.bottom};
    return c.kind == core::DRAW_IMAGE ? core::ImageBox(c) : core::TextBox(c, f.text.data() + c.textAt);
}

void Unite(DrawRect* box, const DrawRect& more) {
    if (more.left >= more.right || more.top >= more.bottom) return;
    if (box->left >= box->right) {
        *box = more;
        return;
    }
    *box = {std::min(box->left, more.left), std::min(box->top, more.top), std::max(box->right, more.right),
            std::max(box->bottom, more.bottom)};
}

// Where the picture of recorded differs from that of standing, both from a
// clearing of the whole screen on: a pixel that no differing call may touch
// meets the same calls in both. Calls that pair up one to one differ pair by
// pair; otherwise (a text that blinks, a cursor that comes and goes) the calls
// that differ are those between the longest run alike from the start and the
// longest alike from the end.
DrawRect Damage(const Frame& recorded, const Frame& standing) {
    const size_t n = recorded.calls.size(), m = standing.calls.size();
    DrawRect damage{};
    if (n == m) {
        for (size_t i = 0; i < n; ++i) {
            if (SameCall(recorded, i, standing, i)) continue;
            Unite(&damage, BoxOf(recorded, i));
            Unite(&damage, BoxOf(standing, i));
        }
        return damage;
    }
    const size_t shorter = std::min(n, m);
    size_t head = 0, tail = 0;
    while (head < shorter && SameCall(recorded, head, standing, head)) ++head;
    while (head + tail < shorter && SameCall(recorded, n - 1 - tail, standing, m - 1 - tail)) ++tail;
    for (size_t i = head; i < n - tail; ++i) Unite(&damage, BoxOf(recorded, i));
    for (size_t j = head; j < m - tail; ++j) Unite(&damage, BoxOf(standing, j));
    return damage;
}

bool ClearsAll(const core::DrawCall& c) {
    return c.kind == core::DRAW_CLEAR && c.x == 0 && c.y == 0 && c.right == SCREEN_WIDTH && c.bottom == SCREEN_HEIGHT;
}

// Whether the call at i is a picture over the whole clip. After a clearing of
// the whole screen it is drawn over black, which sets every pixel of its box
// whatever the pixel held: the clearing need not paint.
bool PictureCoversClip(const Frame& f, size_t i) {
    if (i >= f.calls.size() || f.calls[i].kind != core::DRAW_IMAGE) return false;
    const DrawRect box = core::ImageBox(f.calls[i]);
    const DrawRect& clip = core::clip;
    return box.left <= clip.left && box.top <= clip.top && box.right >= clip.right && box.bottom >= clip.bottom;
}

// The calls since the last clearing of the whole screen (or since the start)
// and how many of them are in the back buffer.
Frame recorded;
size_t composed = 0;
// The calls, from a clearing of the whole screen on, whose picture the back
// buffer holds whole; empty when it holds anything else.
Frame standing;
// What composing changed since it was last asked: InitLibrary's clearing and
// the first picture count as the whole screen.
DrawRect changed = core::WHOLE_SCREEN;

}  // namespace

void core::RecordDraw(const DrawCall& call, const char* text) {
    if (ClearsAll(call)) {
        // Whatever was recorded since the last clearing is hidden now; the
        // back buffer still holds the picture standing, or all of recorded.
        if (composed == recorded.calls.size() && !recorded.calls.empty() && ClearsAll(recorded.calls[0]))
            std::swap(standing, recorded);
        else if (composed != 0)
            standing.Clear();
        recorded.Clear();
        composed = 0;
    }
    recorded.calls.push_back(call);
    if (text) {
        recorded.calls.back().textAt = static_cast<int32_t>(recorded.text.size());
        recorded.text.append(text).push_back('\0');
    }
}

void core::ComposeFrame() {
    if (composed == recorded.calls.size()) return;
    // Only what differs from the picture standing is composed again.
    clip = composed == 0 && !standing.calls.empty() ? Damage(recorded, standing) : WHOLE_SCREEN;
    standing.Clear();
    if (clip.left >= clip.right) composed = recorded.calls.size();
    else Unite(&changed, clip);
    const DrawState live = drawState;
    for (; composed < recorded.calls.size(); ++composed) {
        const DrawCall& c = recorded.calls[composed];
        drawState = c.state;
        if (c.kind == DRAW_CLEAR) ClearNow(c, !(ClearsAll(c) && PictureCoversClip(recorded, composed + 1)));
        else if (c.kind == DRAW_IMAGE) DrawImageNow(c);
        else DrawTextNow(c, recorded.text.data() + c.textAt);
    }
    drawState = live;
    clip = WHOLE_SCREEN;
}

DrawRect core::TakeComposedBox() {
    const DrawRect box = changed;
    changed = {};
    return box;
}

void core::ForgetFrames() {
    recorded.Clear();
    standing.Clear();
    composed = 0;
    changed = WHOLE_SCREEN;
}
