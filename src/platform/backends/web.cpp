// The browser backend, on emscripten's HTML5 API: the page's canvas #screen
// inside #stage, the keyboard, mouse, touch and the Gamepad API, Web Audio
// pulling the game's own mixer, and the player's files kept in the
// browser's storage. The page (index.html) supplies the start page
// (potemaruChoose), the layout, the store (storage.js: potemaruStore) and
// the touch controls (touch.js). The frame
// loop's sleeps yield to the browser (ASYNCIFY).
#include <emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/backends/backend.h"
#include "platform/core.h"
#include "platform/winapi.h"

namespace {

// KeyboardEvent.code to the DirectInput scan code, as the SDL backend maps
// the same keys.
constexpr struct {
    const char* code;
    uint8_t dik;
} KEY_CODES[] = {
    {"Escape", KEY_ESCAPE}, {"Digit1", KEY_1}, {"Digit2", KEY_2}, {"Digit3", KEY_3}, {"Digit4", KEY_4},
    {"Digit5", KEY_5}, {"Digit6", KEY_6}, {"Digit7", KEY_7}, {"Digit8", KEY_8}, {"Digit9", KEY_9}, {"Digit0", KEY_0},
    {"Minus", KEY_MINUS}, {"Equal", KEY_EQUALS}, {"Backspace", KEY_BACK}, {"Tab", KEY_TAB},
    {"BracketLeft", KEY_LEFT_BRACKET}, {"BracketRight", KEY_RIGHT_BRACKET}, {"Enter", KEY_RETURN},
    {"ControlLeft", KEY_LEFT_CONTROL}, {"Semicolon", KEY_SEMICOLON}, {"Quote", KEY_APOSTROPHE},
    {"Backquote", KEY_GRAVE}, {"ShiftLeft", KEY_LEFT_SHIFT}, {"Backslash", KEY_BACKSLASH}, {"Comma", KEY_COMMA},
    {"Period", KEY_PERIOD}, {"Slash", KEY_SLASH}, {"ShiftRight", KEY_RIGHT_SHIFT},
    {"NumpadMultiply", KEY_NUMPAD_MULTIPLY}, {"AltLeft", KEY_LEFT_ALT}, {"Space", KEY_SPACE},
    {"CapsLock", KEY_CAPS_LOCK}, {"F1", KEY_F1}, {"F2", KEY_F2}, {"F3", KEY_F3}, {"F4", KEY_F4}, {"F5", KEY_F5},
    {"F6", KEY_F6}, {"F7", KEY_F7}, {"F8", KEY_F8}, {"F9", KEY_F9}, {"F10", KEY_F10}, {"NumLock", KEY_NUM_LOCK},
    {"ScrollLock", KEY_SCROLL_LOCK}, {"Numpad7", KEY_NUMPAD_7}, {"Numpad8", KEY_NUMPAD_8}, {"Numpad9", KEY_NUMPAD_9},
    {"NumpadSubtract", KEY_NUMPAD_MINUS}, {"Numpad4", KEY_NUMPAD_4}, {"Numpad5", KEY_NUMPAD_5},
    {"Numpad6", KEY_NUMPAD_6}, {"NumpadAdd", KEY_NUMPAD_PLUS}, {"Numpad1", KEY_NUMPAD_1}, {"Numpad2", KEY_NUMPAD_2},
    {"Numpad3", KEY_NUMPAD_3}, {"Numpad0", KEY_NUMPAD_0}, {"NumpadDecimal", KEY_NUMPAD_PERIOD},
    {"IntlBackslash", KEY_INTL_BACKSLASH}, {"F11", KEY_F11}, {"F12", KEY_F12}, {"F13", KEY_F13}, {"F14", KEY_F14},
    {"F15", KEY_F15}, {"KanaMode", KEY_KANA}, {"IntlRo", KEY_RO}, {"Convert", KEY_CONVERT},
    {"NonConvert", KEY_NO_CONVERT}, {"IntlYen", KEY_YEN}, {"NumpadComma", KEY_NUMPAD_COMMA},
    {"NumpadEqual", KEY_NUMPAD_EQUALS}, {"NumpadEnter", KEY_NUMPAD_ENTER}, {"ControlRight", KEY_RIGHT_CONTROL},
    {"NumpadDivide", KEY_NUMPAD_DIVIDE}, {"PrintScreen", KEY_PRINT_SCREEN}, {"AltRight", KEY_RIGHT_ALT},
    {"Pause", KEY_PAUSE}, {"Home", KEY_HOME}, {"ArrowUp", KEY_UP}, {"PageUp", KEY_PAGE_UP}, {"ArrowLeft", KEY_LEFT},
    {"ArrowRight", KEY_RIGHT}, {"End", KEY_END}, {"ArrowDown", KEY_DOWN}, {"PageDown", KEY_PAGE_DOWN},
    {"Insert", KEY_INSERT}, {"Delete", KEY_DELETE}, {"MetaLeft", KEY_LEFT_META}, {"MetaRight", KEY_RIGHT_META},
    {"ContextMenu", KEY_CONTEXT_MENU},
};

// The buttons of the Gamepad API's standard mapping, laid out as on an Xbox
// controller like SDL's.
constexpr struct {
    int index;
    PadButton bit;
} PAD_MAP[] = {
    {0, PAD_A}, {1, PAD_B}, {3, PAD_Y}, {9, PAD_START}, {8, PAD_BACK},
    {12, PAD_UP}, {13, PAD_DOWN}, {14, PAD_LEFT}, {15, PAD_RIGHT}, {5, PAD_R1}, {2, PAD_X}, {4, PAD_L1},
};

// Frames the page mixes at a time for the sound's worklet: about 46 ms. The
// mixing runs on the page's one thread, between the game's frames.
constexpr int AUDIO_FRAMES = 2048;

// The longest reason the page gives for a file it could not keep.
constexpr int REASON_BYTES = 256;

struct Web {
    uint8_t keys[256] = {};
    // The page's touch controls (touch.js): held, and pressed since the
    // last read, so that a tap shorter than a frame still counts.
    uint8_t controlsHeld[256] = {};
    uint8_t controlsTapped[256] = {};
    bool enterHidden = false;  // the Enter of Alt+Enter, until it is released
    MouseSample mouse = {-1, -1, 0, 0};
    MouseSample pointer = {-1, -1, 0, 0};
    BackendMixFn mix = nullptr;
    int16_t mixed[AUDIO_FRAMES * 2] = {};
    uint8_t rgba[SCREEN_WIDTH * SCREEN_HEIGHT * 4] = {};
} web;

EM_JS(void, WebShowStage, (int fullScreen), {
    document.getElementById("start").hidden = true;
    document.getElementById("stage").hidden = false;
    if (fullScreen && !document.fullscreenElement)
        document.getElementById("stage").requestFullscreen().catch(() => {});
});

EM_JS(void, WebHideStage, (), {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    document.getElementById("stage").hidden = true;
    if (Module.potemaruAudio) Module.potemaruAudio.close();
    Module.potemaruAudio = null;
});

EM_JS(void, WebToggleFullScreen, (), {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.getElementById("stage").requestFullscreen().catch(() => {});
});

// 1 while the page has a touch screen and has seen no key (touch.js).
EM_JS(int, WebTouchOnly, (), { return potemaruTouchOnly() ? 1 : 0; });

// The start page's choice: 1 for full screen, 0 to play in the page.
EM_ASYNC_JS(int, WebChoose, (), { return await potemaruChoose() ? 1 : 0; });

EM_JS(void, WebSetTitle, (const char* title), { document.title = UTF8ToString(title); });

// Rows top to bottom of the picture, RGBA, onto the canvas.
EM_JS(void, WebPresent, (const uint8_t* rgba, int top, int rows), {
    const canvas = document.getElementById("screen");
    Module.potemaruContext = Module.potemaruContext || canvas.getContext("2d", {alpha: false});
    if (rows > 0) {
        const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba + top * canvas.width * 4, rows * canvas.width * 4);
        Module.potemaruContext.putImageData(new ImageData(pixels, canvas.width, rows), 0, top);
    }
    window.potemaruFrames = (window.potemaruFrames || 0) + 1;
});

// A point of the page (CSS pixels) in the picture's pixels.
EM_JS(void, WebPicturePoint, (double clientX, double clientY, int* x, int* y), {
    const box = document.getElementById("screen").getBoundingClientRect();
    HEAP32[x >> 2] = Math.floor((clientX - box.left) * 640 / box.width);
    HEAP32[y >> 2] = Math.floor((clientY - box.top) * 480 / box.height);
});

// The file the game wrote, into the page's store (storage.js); a picture
// kept is also offered as a download. 0, with why filled, when the store
// refused it.
EM_ASYNC_JS(int, WebKeepFile, (const char* path, char* why, int whySize), {
    const name = UTF8ToString(path);
    const bytes = FS.readFile(name);
    const cwd = FS.cwd() + "/";
    const key = name.startsWith(cwd) ? name.slice(cwd.length) : name;
    try {
        await potemaruStore.put(key, bytes);
    } catch (e) {
        stringToUTF8("the browser did not keep it: " + e, why, whySize);
        return 0;
    }
    if (key.endsWith(".png")) {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([bytes], {type: "image/png"}));
        link.download = key.slice(key.lastIndexOf("/") + 1);
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }
    return 1;
});

// The sound runs on an AudioWorklet, whose thread cannot call the game: the
// page mixes a block whenever the worklet asks for one and posts it there,
// and the worklet plays the blocks it holds, silence when it has none. It
// asks as soon as a block starts playing, so one block waits behind the one
// playing. The worklet's module is the text of worklet(), as a blob.
EM_JS(int, WebAudioOpen, (int rate, int frames), {
    try {
        const context = new AudioContext({sampleRate: rate});
        const worklet = () => registerProcessor("potemaru-mixer", class extends AudioWorkletProcessor {
            constructor() {
                super();
                this.blocks = [];
                this.at = 0;
                this.port.onmessage = (e) => this.blocks.push(e.data);
                this.port.postMessage(2);
            }
            process(inputs, outputs) {
                const [left, right] = outputs[0];
                for (let i = 0; i < left.length; ++i) {
                    const block = this.blocks[0];
                    if (!block) break;
                    left[i] = block[0][this.at];
                    right[i] = block[1][this.at];
                    if (++this.at == block[0].length) {
                        this.blocks.shift();
                        this.at = 0;
                        this.port.postMessage(1);
                    }
                }
                return true;
            }
        });
        const url = URL.createObjectURL(new Blob(["(" + worklet + ")();"], {type: "text/javascript"}));
        context.audioWorklet.addModule(url).then(() => {
            URL.revokeObjectURL(url);
            const node = new AudioWorkletNode(context, "potemaru-mixer", {numberOfInputs: 0, outputChannelCount: [2]});
            node.port.onmessage = (e) => {
                for (let n = 0; n < e.data; ++n) {
                    const at = Module._WebMix(frames) >> 1;
                    const left = new Float32Array(frames), right = new Float32Array(frames);
                    for (let i = 0; i < frames; ++i) {
                        left[i] = HEAP16[at + 2 * i] / 32768;
                        right[i] = HEAP16[at + 2 * i + 1] / 32768;
                    }
                    node.port.postMessage([left, right], [left.buffer, right.buffer]);
                }
            };
            node.connect(context.destination);
            Module.potemaruAudioNode = node;
        }, (e) => console.error("potemaru: the sound cannot start: " + e));
        Module.potemaruAudio = context;
        return 1;
    } catch (e) {
        return 0;
    }
});

// Browsers let sound start only from the player's key or click.
EM_JS(void, WebAudioResume, (), {
    if (Module.potemaruAudio && Module.potemaruAudio.state == "suspended") Module.potemaruAudio.resume();
});

int DikOf(const char* code) {
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0')
        return KEY_LETTERS[code[3] - 'A'];
    for (const auto& k : KEY_CODES)
        if (std::strcmp(k.code, code) == 0) return k.dik;
    return 0;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    WebAudioResume();
    const int dik = DikOf(e->code);
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (dik == KEY_RETURN && !down) web.enterHidden = false;
    if (down && !e->repeat && (dik == KEY_F11 || (dik == KEY_RETURN && e->altKey))) {
        web.enterHidden = dik == KEY_RETURN;
        WebToggleFullScreen();
    }
    if (dik) web.keys[dik] = down;
    // The game's keys, F5 and F1 among them, are the game's; the browser
    // keeps its shortcuts with Ctrl or Meta.
    return dik != 0 && !e->ctrlKey && !e->metaKey;
}

// The first click of a frame is where the game takes it.
void PointerTo(double clientX, double clientY, bool click) {
    int x, y;
    WebPicturePoint(clientX, clientY, &x, &y);
    web.mouse.moved |= x != web.pointer.x || y != web.pointer.y;
    web.pointer.x = x;
    web.pointer.y = y;
    if (!web.mouse.clicked) {
        web.mouse.x = x;
        web.mouse.y = y;
    }
    if (click) web.mouse.clicked = 1;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    const bool click = type == EMSCRIPTEN_EVENT_MOUSEDOWN && e->button == 0;
    if (click) WebAudioResume();
    PointerTo(e->clientX, e->clientY, click);
    return click;
}

// A touch is a click.
EM_BOOL OnTouch(int, const EmscriptenTouchEvent* e, void*) {
    WebAudioResume();
    for (int i = 0; i < e->numTouches; ++i)
        if (e->touches[i].isChanged) PointerTo(e->touches[i].clientX, e->touches[i].clientY, true);
    return true;
}

void ReleaseKeys() {
    std::memset(web.keys, 0, sizeof web.keys);
    std::memset(web.controlsHeld, 0, sizeof web.controlsHeld);
    std::memset(web.controlsTapped, 0, sizeof web.controlsTapped);
}

// Keys held when the page loses the focus would stay down.
EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    ReleaseKeys();
    return false;
}

void Listen(bool on) {
    const char* stage = "#stage";
    const char* screen = "#screen";
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, true, on ? OnKey : nullptr);
    emscripten_set_keyup_callback(window, nullptr, true, on ? OnKey : nullptr);
    emscripten_set_blur_callback(window, nullptr, true, on ? OnBlur : nullptr);
    // A click or a touch counts on the picture only, never on the touch
    // controls beside it.
    emscripten_set_mousedown_callback(screen, nullptr, true, on ? OnMouse : nullptr);
    emscripten_set_mousemove_callback(stage, nullptr, true, on ? OnMouse : nullptr);
    emscripten_set_touchstart_callback(screen, nullptr, true, on ? OnTouch : nullptr);
}

}  // namespace

// Web Audio's callback: the mixer's next frames, as interleaved stereo.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* WebMix(int frames) {
    if (frames > AUDIO_FRAMES) frames = AUDIO_FRAMES;
    if (web.mix) web.mix(web.mixed, frames);
    return web.mixed;
}

// A touch control (touch.js) goes down or up: KeyboardEvent.code of its key.
extern "C" EMSCRIPTEN_KEEPALIVE void WebControlKey(const char* code, int down) {
    WebAudioResume();
    const int dik = DikOf(code);
    if (dik == 0) return;
    web.controlsHeld[dik] = down != 0;
    if (down) web.controlsTapped[dik] = 1;
}

bool BackendInit(const BackendConfig& config, std::string*) {
    ReleaseKeys();
    web.enterHidden = false;
    web.mouse = web.pointer = {-1, -1, 0, 0};
    WebShowStage(!config.windowed);
    Listen(true);
    return true;
}

void BackendShutdown() {
    Listen(false);
    WebHideStage();
}

void BackendSetTitle(const std::string& titleUtf8) { WebSetTitle(titleUtf8.c_str()); }

// The start-up question is the start page: in the page is Yes, full screen
// No, as "Start in a window?" asks.
int BackendAskYesNoCancel(const std::string&, const std::string&, const std::string (&)[3]) {
    return WebChoose() ? IDNO : IDYES;
}

// The page stays open: only the player's Escape ends a game.
bool BackendPump() { return true; }

void BackendPresent(const uint16_t* pixels, int top, int bottom) {
    for (int i = top * SCREEN_WIDTH; i < bottom * SCREEN_WIDTH; ++i) {
        const uint16_t p = pixels[i];
        uint8_t* o = web.rgba + i * 4;
        o[0] = static_cast<uint8_t>(core::Expand5(p >> 11));
        o[1] = static_cast<uint8_t>(core::Expand6((p >> 5) & 63));
        o[2] = static_cast<uint8_t>(core::Expand5(p & 31));
        o[3] = 255;
    }
    WebPresent(web.rgba, top, bottom - top);
}

// The frame waits for the store: a failed write must be told as failed.
bool BackendFileSaved(const std::string& nativePath, std::string* why) {
    char reason[REASON_BYTES] = "";
    if (WebKeepFile(nativePath.c_str(), reason, sizeof reason)) return true;
    *why = reason;
    return false;
}

// The page's potemaruAwaitMedia (load.js) fetches the file, unless it has.
EM_ASYNC_JS(void, WebAwaitMedia, (const char* path), { await potemaruAwaitMedia(UTF8ToString(path)); });

void BackendAwaitMedia(const std::string& nativePath) { WebAwaitMedia(nativePath.c_str()); }

void BackendReadKeyboard(uint8_t keys[256]) {
    for (int i = 0; i < 256; ++i) keys[i] = web.keys[i] | web.controlsHeld[i] | web.controlsTapped[i];
    std::memset(web.controlsTapped, 0, sizeof web.controlsTapped);
    if (web.enterHidden) keys[KEY_RETURN] = 0;
}

bool BackendTouchOnly() { return WebTouchOnly() != 0; }

uint32_t BackendReadPad() {
    uint32_t held = 0;
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return 0;
    for (int i = 0, n = emscripten_get_num_gamepads(); i < n; ++i) {
        EmscriptenGamepadEvent pad;
        if (emscripten_get_gamepad_status(i, &pad) != EMSCRIPTEN_RESULT_SUCCESS || !pad.connected ||
            std::strcmp(pad.mapping, "standard") != 0)
            continue;
        for (const auto& b : PAD_MAP)
            if (b.index < pad.numButtons && pad.digitalButton[b.index]) held |= b.bit;
    }
    return held;
}

void BackendReadMouse(MouseSample* sample) {
    *sample = web.mouse;
    web.mouse = {web.pointer.x, web.pointer.y, 0, 0};
}

uint64_t BackendTicks() { return static_cast<uint64_t>(emscripten_get_now()); }

void BackendSleep(uint32_t ms) { emscripten_sleep(ms); }

// From the browser's entropy, so that every game is its own.
uint32_t BackendSeed() {
    uint32_t seed = 0;
    if (getentropy(&seed, sizeof seed) != 0) seed = static_cast<uint32_t>(emscripten_get_now());
    return seed & 0x7FFFFFFFu;
}

bool BackendAudioOpen(int rate, BackendMixFn mix, std::string* error) {
    web.mix = mix;
    if (WebAudioOpen(rate, AUDIO_FRAMES)) return true;
    *error = "the browser has no Web Audio";
    web.mix = nullptr;
    return false;
}

// Web Audio opens at once, and asks for frames only between the game's steps.
BackendAudioState BackendAudioPoll(bool, std::string*) { return AUDIO_OPEN; }
void BackendAudioStart() {}

void BackendAudioClose() { web.mix = nullptr; }

// One thread: the mixer runs only between the game's steps.
void BackendAudioLock() {}
void BackendAudioUnlock() {}
