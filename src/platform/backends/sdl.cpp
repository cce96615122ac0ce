// The SDL2 backend: a real window (or desktop full screen), the keyboard, the
// mouse, the game controllers, the start-up question, the audio device and the
// clock. F11 and Alt+Enter switch between window and full screen here, below
// the game, which never sees that Enter.
// The only file that drives SDL's devices; the sound decoders use only its
// audio-format functions, which need no SDL_Init.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/sdl.h"
#include "platform/draw/icon.h"
#include "platform/lib.h"
#include "platform/winapi.h"

namespace {

// A connected controller is read every frame; without one, a look for a new
// one twice a second is soon enough for a player who plugs one in.
constexpr Uint64 PADS_LOOK_MS = 500;

struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool software = false;   // SDL's software renderer, drawing into the window's own pixels
    bool texture32 = false;  // XRGB8888, which the software renderer copies without converting
    // The whole picture is shown again when the window needs it (exposed,
    // resized); otherwise only the rows that composing changed.
    bool showAgain = true;
    bool closed = false;
    bool runWhileInactive = true;
    bool inactive = false;
    int scaleW = 0, scaleH = 0;  // renderer output size the scale mode was chosen for
    bool padsTried = false;      // the first pump has started the game controller subsystem
    bool padsReady = false;      // it is up
    Uint64 padsLookedAt = 0;     // SDL_GetTicks64 of the last look for controllers plugged in or out
    std::vector<SDL_GameController*> pads;  // every controller connected, opened as it comes
    SDL_Rect windowed = {};      // where the window goes back to from full screen
    // Full screen asked for at start, entered in the first pump: before the
    // window's first events are in, a bare X server keeps it where it was made.
    bool fullScreenPending = false;
    bool enterHidden = false;    // Enter went down with Alt: kept from the game until it is let go
    MouseSample mouse = {-1, -1, 0, 0};  // what the next BackendReadMouse reports
    SDL_Point pointer = {-1, -1};        // where the pointer is now
} sdl;

// The device, opened on a thread of its own: the outcome is published under
// the lock, and the opener goes on to let SDL's audio go after a failure,
// which waits a tenth of a second for SDL's ALSA watcher to end.
struct SdlAudio {
    SDL_AudioDeviceID device = 0;
    BackendMixFn mix = nullptr;
    int rate = 0;
    SDL_Thread* opener = nullptr;  // SDL's own, whose thread-local state SDL frees as it ends
    std::mutex lock;
    std::condition_variable known;
    BackendAudioState state = AUDIO_OPENING;  // under lock
    std::string error;                        // under lock
} audio;

// Runs on SDL's audio thread.
void AudioCallback(void*, Uint8* stream, int bytes) { audio.mix(reinterpret_cast<int16_t*>(stream), bytes / 4); }

// DirectInput scan codes by SDL scancode, for the whole keyboard: the one
// table that both the game's keyboard and DikFromSdlScancode read.
struct KeyPair {
    SDL_Scancode sdl;
    uint8_t dik;
};
constexpr KeyPair KEY_MAP[] = {
    {SDL_SCANCODE_A, KEY_A}, {SDL_SCANCODE_B, KEY_B}, {SDL_SCANCODE_C, KEY_C}, {SDL_SCANCODE_D, KEY_D},
    {SDL_SCANCODE_E, KEY_E}, {SDL_SCANCODE_F, KEY_F}, {SDL_SCANCODE_G, KEY_G}, {SDL_SCANCODE_H, KEY_H},
    {SDL_SCANCODE_I, KEY_I}, {SDL_SCANCODE_J, KEY_J}, {SDL_SCANCODE_K, KEY_K}, {SDL_SCANCODE_L, KEY_L},
    {SDL_SCANCODE_M, KEY_M}, {SDL_SCANCODE_N, KEY_N}, {SDL_SCANCODE_O, KEY_O}, {SDL_SCANCODE_P, KEY_P},
    {SDL_SCANCODE_Q, KEY_Q}, {SDL_SCANCODE_R, KEY_R}, {SDL_SCANCODE_S, KEY_S}, {SDL_SCANCODE_T, KEY_T},
    {SDL_SCANCODE_U, KEY_U}, {SDL_SCANCODE_V, KEY_V}, {SDL_SCANCODE_W, KEY_W}, {SDL_SCANCODE_X, KEY_X},
    {SDL_SCANCODE_Y, KEY_Y}, {SDL_SCANCODE_Z, KEY_Z}, {SDL_SCANCODE_ESCAPE, KEY_ESCAPE}, {SDL_SCANCODE_1, KEY_1},
    {SDL_SCANCODE_2, KEY_2}, {SDL_SCANCODE_3, KEY_3}, {SDL_SCANCODE_4, KEY_4}, {SDL_SCANCODE_5, KEY_5},
    {SDL_SCANCODE_6, KEY_6}, {SDL_SCANCODE_7, KEY_7}, {SDL_SCANCODE_8, KEY_8}, {SDL_SCANCODE_9, KEY_9},
    {SDL_SCANCODE_0, KEY_0}, {SDL_SCANCODE_MINUS, KEY_MINUS}, {SDL_SCANCODE_EQUALS, KEY_EQUALS},
    {SDL_SCANCODE_BACKSPACE, KEY_BACK}, {SDL_SCANCODE_TAB, KEY_TAB}, {SDL_SCANCODE_LEFTBRACKET, KEY_LEFT_BRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHT_BRACKET}, {SDL_SCANCODE_RETURN, KEY_RETURN},
    {SDL_SCANCODE_LCTRL, KEY_LEFT_CONTROL}, {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE}, {SDL_SCANCODE_GRAVE, KEY_GRAVE}, {SDL_SCANCODE_LSHIFT, KEY_LEFT_SHIFT},
    {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH}, {SDL_SCANCODE_COMMA, KEY_COMMA}, {SDL_SCANCODE_PERIOD, KEY_PERIOD},
    {SDL_SCANCODE_SLASH, KEY_SLASH}, {SDL_SCANCODE_RSHIFT, KEY_RIGHT_SHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, KEY_NUMPAD_MULTIPLY}, {SDL_SCANCODE_LALT, KEY_LEFT_ALT}, {SDL_SCANCODE_SPACE, KEY_SPACE},
    {SDL_SCANCODE_CAPSLOCK, KEY_CAPS_LOCK}, {SDL_SCANCODE_F1, KEY_F1}, {SDL_SCANCODE_F2, KEY_F2},
    {SDL_SCANCODE_F3, KEY_F3}, {SDL_SCANCODE_F4, KEY_F4}, {SDL_SCANCODE_F5, KEY_F5}, {SDL_SCANCODE_F6, KEY_F6},
    {SDL_SCANCODE_F7, KEY_F7}, {SDL_SCANCODE_F8, KEY_F8}, {SDL_SCANCODE_F9, KEY_F9}, {SDL_SCANCODE_F10, KEY_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUM_LOCK}, {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLL_LOCK},
    {SDL_SCANCODE_KP_7, KEY_NUMPAD_7}, {SDL_SCANCODE_KP_8, KEY_NUMPAD_8}, {SDL_SCANCODE_KP_9, KEY_NUMPAD_9},
    {SDL_SCANCODE_KP_MINUS, KEY_NUMPAD_MINUS}, {SDL_SCANCODE_KP_4, KEY_NUMPAD_4}, {SDL_SCANCODE_KP_5, KEY_NUMPAD_5},
    {SDL_SCANCODE_KP_6, KEY_NUMPAD_6}, {SDL_SCANCODE_KP_PLUS, KEY_NUMPAD_PLUS}, {SDL_SCANCODE_KP_1, KEY_NUMPAD_1},
    {SDL_SCANCODE_KP_2, KEY_NUMPAD_2}, {SDL_SCANCODE_KP_3, KEY_NUMPAD_3}, {SDL_SCANCODE_KP_0, KEY_NUMPAD_0},
    {SDL_SCANCODE_KP_PERIOD, KEY_NUMPAD_PERIOD}, {SDL_SCANCODE_NONUSBACKSLASH, KEY_INTL_BACKSLASH},
    {SDL_SCANCODE_F11, KEY_F11}, {SDL_SCANCODE_F12, KEY_F12}, {SDL_SCANCODE_F13, KEY_F13}, {SDL_SCANCODE_F14, KEY_F14},
    {SDL_SCANCODE_F15, KEY_F15}, {SDL_SCANCODE_INTERNATIONAL2, KEY_KANA}, {SDL_SCANCODE_INTERNATIONAL1, KEY_RO},
    {SDL_SCANCODE_INTERNATIONAL4, KEY_CONVERT}, {SDL_SCANCODE_INTERNATIONAL5, KEY_NO_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, KEY_YEN}, {SDL_SCANCODE_KP_COMMA, KEY_NUMPAD_COMMA},
    {SDL_SCANCODE_KP_EQUALS, KEY_NUMPAD_EQUALS}, {SDL_SCANCODE_AUDIOPREV, KEY_PREVIOUS_TRACK},
    {SDL_SCANCODE_AUDIONEXT, KEY_NEXT_TRACK}, {SDL_SCANCODE_KP_ENTER, KEY_NUMPAD_ENTER},
    {SDL_SCANCODE_RCTRL, KEY_RIGHT_CONTROL}, {SDL_SCANCODE_MUTE, KEY_MUTE}, {SDL_SCANCODE_CALCULATOR, KEY_CALCULATOR},
    {SDL_SCANCODE_AUDIOPLAY, KEY_PLAY_PAUSE}, {SDL_SCANCODE_AUDIOSTOP, KEY_MEDIA_STOP},
    {SDL_SCANCODE_VOLUMEDOWN, KEY_VOLUME_DOWN}, {SDL_SCANCODE_VOLUMEUP, KEY_VOLUME_UP},
    {SDL_SCANCODE_AC_HOME, KEY_WEB_HOME}, {SDL_SCANCODE_KP_DIVIDE, KEY_NUMPAD_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, KEY_PRINT_SCREEN}, {SDL_SCANCODE_RALT, KEY_RIGHT_ALT}, {SDL_SCANCODE_PAUSE, KEY_PAUSE},
    {SDL_SCANCODE_HOME, KEY_HOME}, {SDL_SCANCODE_UP, KEY_UP}, {SDL_SCANCODE_PAGEUP, KEY_PAGE_UP},
    {SDL_SCANCODE_LEFT, KEY_LEFT}, {SDL_SCANCODE_RIGHT, KEY_RIGHT}, {SDL_SCANCODE_END, KEY_END},
    {SDL_SCANCODE_DOWN, KEY_DOWN}, {SDL_SCANCODE_PAGEDOWN, KEY_PAGE_DOWN}, {SDL_SCANCODE_INSERT, KEY_INSERT},
    {SDL_SCANCODE_DELETE, KEY_DELETE}, {SDL_SCANCODE_LGUI, KEY_LEFT_META}, {SDL_SCANCODE_RGUI, KEY_RIGHT_META},
    {SDL_SCANCODE_APPLICATION, KEY_CONTEXT_MENU}, {SDL_SCANCODE_POWER, KEY_POWER}, {SDL_SCANCODE_SLEEP, KEY_SLEEP},
    {SDL_SCANCODE_AC_SEARCH, KEY_WEB_SEARCH}, {SDL_SCANCODE_AC_BOOKMARKS, KEY_WEB_FAVORITES},
    {SDL_SCANCODE_AC_REFRESH, KEY_WEB_REFRESH}, {SDL_SCANCODE_AC_STOP, KEY_WEB_STOP},
    {SDL_SCANCODE_AC_FORWARD, KEY_WEB_FORWARD}, {SDL_SCANCODE_AC_BACK, KEY_WEB_BACK},
    {SDL_SCANCODE_COMPUTER, KEY_MY_COMPUTER}, {SDL_SCANCODE_MAIL, KEY_MAIL},
    {SDL_SCANCODE_MEDIASELECT, KEY_MEDIA_SELECT},
};

// The controller buttons the game listens to.
constexpr struct {
    SDL_GameControllerButton sdl;
    uint32_t bit;
} CONTROLLER_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_A, PAD_A},
    {SDL_CONTROLLER_BUTTON_B, PAD_B},
    {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
    {SDL_CONTROLLER_BUTTON_START, PAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_R1},
    {SDL_CONTROLLER_BUTTON_X, PAD_X},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_L1},
};

// SDL announces every controller, those present at start included, with
// SDL_CONTROLLERDEVICEADDED (by device index) and its loss with
// SDL_CONTROLLERDEVICEREMOVED (by instance id), from SDL_GameControllerUpdate.
void PadAdded(int deviceIndex) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* p : sdl.pads)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) return;
    if (SDL_GameController* p = SDL_GameControllerOpen(deviceIndex)) sdl.pads.push_back(p);
}

void PadRemoved(SDL_JoystickID id) {
    for (size_t i = 0; i < sdl.pads.size(); ++i) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(sdl.pads[i])) != id) continue;
        SDL_GameControllerClose(sdl.pads[i]);
        sdl.pads.erase(sdl.pads.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// One row of the back buffer as XRGB8888, each channel widened as the
// compositor widens it, eight pixels at a time.
void Expand565Row(const uint16_t* in, uint32_t* out) {
    using U16x8 = uint16_t __attribute__((vector_size(16)));
    using U32x8 = uint32_t __attribute__((vector_size(32)));
    static_assert(SCREEN_WIDTH % 8 == 0);
    for (int i = 0; i < SCREEN_WIDTH; i += 8) {
        U16x8 p;
        std::memcpy(&p, in + i, sizeof p);
        const U16x8 r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
        const U32x8 r = __builtin_convertvector((r5 << 3) | (r5 >> 2), U32x8);
        const U32x8 g = __builtin_convertvector((g6 << 2) | (g6 >> 4), U32x8);
        const U32x8 b = __builtin_convertvector((b5 << 3) | (b5 >> 2), U32x8);
        const U32x8 px = 0xFF000000u | r << 16 | g << 8 | b;
        std::memcpy(out + i, &px, sizeof px);
    }
}

// Sharp pixels when the picture is scaled by a whole number, smooth otherwise.
void ChooseScaleMode() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(sdl.renderer, &w, &h) != 0 || (w == sdl.scaleW && h == sdl.scaleH))
        return;
    sdl.scaleW = w;
    sdl.scaleH = h;
    const int scale = std::min(w / SCREEN_WIDTH, h / SCREEN_HEIGHT);
    const bool whole = scale >= 1 && (w == scale * SCREEN_WIDTH || h == scale * SCREEN_HEIGHT);
    SDL_SetTextureScaleMode(sdl.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

// True when the renderer draws through OpenGL that the CPU rasterises (a
// virtual display without a GPU): there SDL's own software renderer costs a
// fraction of the CPU time for the same picture.
bool RendersOnSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GL_RENDERER = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "Software"));
}

// True when the window's X server offers no direct rendering (Xvfb, a VNC
// server): OpenGL there can only be drawn by the CPU, so it is not worth
// loading. The X library is the one SDL has loaded already.
bool XServerLacksDirectRendering(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
    void* x11 = SDL_LoadObject("libX11.so.6");
    if (!x11) return false;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
    bool direct = !query;
    // NV-GLX: NVIDIA's own driver, which renders directly without DRI.
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode, event, error;
        direct = direct || query(wm.info.x11.display, extension, &opcode, &event, &error);
    }
    SDL_UnloadObject(x11);
    return !direct;
}

SDL_Renderer* CreateSoftwareRenderer(SDL_Window* window) {
    // Else SDL would draw the window's surface through an OpenGL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
    const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!chosen && XServerLacksDirectRendering(window)) return CreateSoftwareRenderer(window);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && !chosen && RendersOnSoftwareGl(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = CreateSoftwareRenderer(window);
    }
    return renderer;
}

// The window covers its display before it asks for full screen: where no
// window manager answers the request (a bare X server), the window is still
// the screen's size, and the picture, fitted to what SDL takes for the
// window's size, fills it.
void CoverDisplay() {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(sdl.window), 0), &bounds) != 0) return;
    SDL_SetWindowPosition(sdl.window, bounds.x, bounds.y);
    SDL_SetWindowSize(sdl.window, bounds.w, bounds.h);
}

void ToggleFullScreen() {
    if (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(sdl.window, 0);
        SDL_SetWindowSize(sdl.window, sdl.windowed.w, sdl.windowed.h);
        SDL_SetWindowPosition(sdl.window, sdl.windowed.x, sdl.windowed.y);
    } else {
        SDL_GetWindowPosition(sdl.window, &sdl.windowed.x, &sdl.windowed.y);
        SDL_GetWindowSize(sdl.window, &sdl.windowed.w, &sdl.windowed.h);
        CoverDisplay();
        SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    sdl.showAgain = true;
}

// The renderer's logical size has already brought the coordinates of mouse
// events (a touch's too) into the picture's pixels. The first click of a
// frame is where the game takes it.
void MouseTo(int x, int y) {
    sdl.mouse.moved |= x != sdl.pointer.x || y != sdl.pointer.y;
    sdl.pointer = {x, y};
    if (sdl.mouse.clicked) return;
    sdl.mouse.x = x;
    sdl.mouse.y = y;
}

void HandleKey(const SDL_KeyboardEvent& key) {
    const bool enter = key.keysym.scancode == SDL_SCANCODE_RETURN;
    if (key.type == SDL_KEYUP) {
        if (enter) sdl.enterHidden = false;
        return;
    }
    const bool altEnter = enter && (key.keysym.mod & KMOD_ALT);
    if (key.repeat || !(altEnter || key.keysym.scancode == SDL_SCANCODE_F11)) return;
    if (altEnter) sdl.enterHidden = true;
    ToggleFullScreen();
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: sdl.closed = true; return;
        case SDL_CONTROLLERDEVICEADDED: PadAdded(e.cdevice.which); return;
        case SDL_CONTROLLERDEVICEREMOVED: PadRemoved(e.cdevice.which); return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(e.key); return;
        case SDL_MOUSEMOTION: MouseTo(e.motion.x, e.motion.y); return;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) return;
            MouseTo(e.button.x, e.button.y);
            sdl.mouse.clicked = 1;
            return;
        case SDL_WINDOWEVENT: break;
        default: return;
    }
    switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: sdl.closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: sdl.inactive = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: sdl.inactive = false; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: sdl.showAgain = true; break;
        default: break;
    }
}

bool IsSet(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value && *value;
}

bool IsInvisibleDriver(const char* driver) {
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (driver && std::strcmp(driver, name) == 0) return true;
    return false;
}

// libasound writes a line to stderr for every device it tries and cannot
// open, eight or more on a machine without a sound card, beside our own one
// line; its own switch for that silences them. SDL loads the same library,
// which stays loaded with the switch set.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void SilenceAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(QuietAlsa);
}

// SDL shows the start-up question from a child process of its own, which
// would stay on screen when the game is killed. A child forked while the
// question is asked ends when the game does, by the kernel's hand, so even
// SIGKILL of the game takes the box with it.
pid_t boxParent = 0;
bool boxWatched = false;  // EndWithParent is called in every child forked
void EndWithParent() {
    if (boxParent == 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxParent) _exit(1);  // the game ended before the request was made
}

}  // namespace

int DikFromSdlScancode(int scancode) {
    for (const KeyPair& k : KEY_MAP)
        if (k.sdl == scancode) return k.dik;
    return 0;
}

bool BackendInit(const BackendConfig& config, std::string* error) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Finding no display, SDL falls back to a driver that shows nothing: the
    // game would run unseen. Only a driver named by hand may be one of those.
    const bool named = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    if (!named && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    if (!named && IsInvisibleDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY leads to one)";
        return false;
    }
    sdl = Sdl();
    sdl.runWhileInactive = config.runWhileInactive;
    sdl.windowed = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH, SCREEN_HEIGHT};
    sdl.window = SDL_CreateWindow(config.titleUtf8.c_str(), sdl.windowed.x, sdl.windowed.y, sdl.windowed.w,
                                  sdl.windowed.h, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    sdl.fullScreenPending = !config.windowed;
    if (sdl.window) sdl.renderer = CreateRenderer(sdl.window);
    if (sdl.renderer) {
        SDL_RenderSetLogicalSize(sdl.renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
        // Drawing in software, a texture in the window's own format is copied
        // as it is; we convert from 5-6-5 faster than a general blit would.
        SDL_RendererInfo info;
        sdl.software = SDL_GetRendererInfo(sdl.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
        sdl.texture32 = sdl.software && SDL_GetWindowPixelFormat(sdl.window) == SDL_PIXELFORMAT_RGB888;
        sdl.texture = SDL_CreateTexture(sdl.renderer, sdl.texture32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565,
                                        SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    if (!sdl.texture) {
        *error = std::string("cannot open the window: ") + SDL_GetError();
        BackendShutdown();
        return false;
    }
    if (config.ownIcon) {
        std::vector<uint8_t> icon = RenderIcon(48);
        if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 48, 48, 32, 48 * 4,
                                                                SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(sdl.window, s);
            SDL_FreeSurface(s);
        }
    }
    return true;
}

void BackendShutdown() {
    for (SDL_GameController* p : sdl.pads) SDL_GameControllerClose(p);
    if (sdl.padsReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl = Sdl();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void BackendSetTitle(const std::string& titleUtf8) {
    if (sdl.window) SDL_SetWindowTitle(sdl.window, titleUtf8.c_str());
}

int BackendAskYesNoCancel(const std::string& textUtf8, const std::string& captionUtf8,
                          const std::string (&buttonsUtf8)[3]) {
    if (!boxWatched) boxWatched = pthread_atfork(nullptr, nullptr, EndWithParent) == 0;
    boxParent = getpid();
    // SDL draws the box's texts in the character type that the environment's
    // locale gives. Where the system lacks that locale (a fresh system has only
    // C.UTF-8), the C locale that stays would draw no Japanese at all.
    const std::string characterType = setlocale(LC_CTYPE, nullptr);
    if (!setlocale(LC_CTYPE, "")) setlocale(LC_CTYPE, "C.UTF-8");
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, buttonsUtf8[0].c_str()},
        {0, IDNO, buttonsUtf8[1].c_str()},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, buttonsUtf8[2].c_str()},
    };
    const SDL_MessageBoxData box = {
        SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        nullptr, captionUtf8.c_str(), textUtf8.c_str(), 3, buttons, nullptr,
    };
    int answer = 0;
    const int shown = SDL_ShowMessageBox(&box, &answer);
    setlocale(LC_CTYPE, characterType.c_str());
    boxParent = 0;
    if (shown != 0) return 0;
    return answer < 0 ? IDCANCEL : answer;  // closed without a button: as Cancel
}

bool BackendPump() {
    // Started here rather than with the window, after the first picture:
    // SDL reads every input device it finds first.
    if (!sdl.padsTried) {
        sdl.padsTried = true;
        // Without controllers the game still runs on the keyboard. SDL would
        // look for controllers plugged in or out at every pump, two polls of
        // its device monitors each time; the update below is asked for less.
        SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
        sdl.padsReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!sdl.padsReady) std::fprintf(stderr, "potemaru: no game controllers: %s\n", SDL_GetError());
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    // After the events, so that a controller they bring is read at once;
    // what the update finds plugged in or out comes with the next pump.
    if (sdl.padsReady) {
        const Uint64 now = SDL_GetTicks64();
        if (!sdl.pads.empty() || now - sdl.padsLookedAt >= PADS_LOOK_MS) {
            sdl.padsLookedAt = now;
            SDL_GameControllerUpdate();
        }
    }
    if (sdl.fullScreenPending) {
        sdl.fullScreenPending = false;
        ToggleFullScreen();
    }
    // Held here while inactive unless the game runs in the background.
    while (!sdl.runWhileInactive && sdl.inactive && !sdl.closed && SDL_WaitEvent(&e)) HandleEvent(e);
    return !sdl.closed;
}

// A file on the disk is kept once written.
bool BackendFileSaved(const std::string&, std::string*) { return true; }

// A desktop has its keyboard.
bool BackendTouchOnly() { return false; }

void BackendAwaitMedia(const std::string&) {}

void BackendPresent(const uint16_t* pixels, int top, int bottom) {
    if (!sdl.renderer) return;
    // Only the rows that composing changed are shown again, unless the
    // window needs all of it. Composing changes only what differs from the
    // frame before, so the rows are not compared.
    const bool whole = sdl.showAgain;
    if (whole) {
        top = 0;
        bottom = SCREEN_HEIGHT;
    } else if (top >= bottom) {
        return;
    }
    sdl.showAgain = false;
    ChooseScaleMode();
    const SDL_Rect band{0, top, SCREEN_WIDTH, bottom - top};
    void* locked = nullptr;
    int pitch = 0;
    if (!sdl.texture32)
        SDL_UpdateTexture(sdl.texture, &band, pixels + top * SCREEN_WIDTH, SCREEN_WIDTH * 2);
    else if (SDL_LockTexture(sdl.texture, &band, &locked, &pitch) == 0) {
        for (int y = top; y < bottom; ++y)
            Expand565Row(pixels + y * SCREEN_WIDTH,
                         reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + (y - top) * pitch));
        SDL_UnlockTexture(sdl.texture);
    }
    // Drawing in software and unscaled, the window keeps the rest of what it
    // showed; otherwise the whole picture, and the bars beside it, again.
    if (!whole && sdl.software && sdl.scaleW == SCREEN_WIDTH && sdl.scaleH == SCREEN_HEIGHT) {
        SDL_RenderCopy(sdl.renderer, sdl.texture, &band, &band);
    } else {
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    }
    SDL_RenderPresent(sdl.renderer);
}

void BackendReadKeyboard(uint8_t keys[256]) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (const KeyPair& k : KEY_MAP)
        if (k.sdl < count && state[k.sdl]) keys[k.dik] = 1;
    if (sdl.enterHidden) keys[KEY_RETURN] = 0;
}

uint32_t BackendReadPad() {
    uint32_t held = 0;
    for (SDL_GameController* p : sdl.pads)
        for (const auto& b : CONTROLLER_BUTTONS)
            if (SDL_GameControllerGetButton(p, b.sdl)) held |= b.bit;
    return held;
}

void BackendReadMouse(MouseSample* sample) {
    *sample = sdl.mouse;
    sdl.mouse = {sdl.pointer.x, sdl.pointer.y, 0, 0};
}

uint64_t BackendTicks() { return SDL_GetTicks64(); }

void BackendSleep(uint32_t ms) { SDL_Delay(ms); }

// From the system's entropy, so that every game is its own.
uint32_t BackendSeed() {
    uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed)
        seed = static_cast<uint32_t>(SDL_GetPerformanceCounter());
    return seed & 0x7FFFFFFFu;
}

namespace {

// On the opener thread.
int OpenAudioDevice(void*) {
    SilenceAlsa();
    const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (up) {
        // 1024 frames a callback: about 23 ms of latency at 44.1 HZ, and
        // room for a busy machine. SDL converts if the device wants another
        // format.
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = audio.rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = AudioCallback;
        audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    {
        const std::lock_guard<std::mutex> hold(audio.lock);
        audio.state = audio.device != 0 ? AUDIO_OPEN : AUDIO_FAILED;
        if (audio.device == 0) audio.error = SDL_GetError();
    }
    audio.known.notify_all();
    if (up && audio.device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

}  // namespace

bool BackendAudioOpen(int rate, BackendMixFn mix, std::string* error) {
    audio.mix = mix;
    audio.rate = rate;
    audio.state = AUDIO_OPENING;
    audio.opener = SDL_CreateThread(OpenAudioDevice, "potemaru audio", nullptr);
    if (!audio.opener) *error = SDL_GetError();
    return audio.opener != nullptr;
}

BackendAudioState BackendAudioPoll(bool wait, std::string* error) {
    std::unique_lock<std::mutex> hold(audio.lock);
    if (wait) audio.known.wait(hold, [] { return audio.state != AUDIO_OPENING; });
    if (audio.state == AUDIO_FAILED) *error = audio.error;
    return audio.state;
}

void BackendAudioStart() { SDL_PauseAudioDevice(audio.device, 0); }

void BackendAudioClose() {
    SDL_WaitThread(audio.opener, nullptr);
    audio.opener = nullptr;
    if (audio.device != 0) {
        SDL_CloseAudioDevice(audio.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    audio.device = 0;
    audio.mix = nullptr;
    audio.state = AUDIO_OPENING;
    audio.error.clear();
}

void BackendAudioLock() { SDL_LockAudioDevice(audio.device); }

void BackendAudioUnlock() { SDL_UnlockAudioDevice(audio.device); }
