// The touch controls: on a touch screen every key of the game is a button
// of the page beside the picture (below it in portrait), never on it, so
// never in a screenshot. Each button holds its key while it is touched; a
// tap shorter than a frame still counts once (the backend's WebControlKey).
// Cards, menu entries, seats and the results are tapped on the picture.

const POTEMARU_CONTROLS = [
  // KeyboardEvent.code, Japanese label, English label
  ["Enter", "決定", "OK"],
  ["Backspace", "戻る", "Back"],
  ["KeyS", "クレジット", "Credits"],
  ["F12", "終える", "End game"],
  ["Escape", "長押しで終了", "Hold to quit"],
  ["F1", "？ ヘルプ", "? Help"],
  ["KeyM", "消音", "Mute"],
  ["Minus", "音量 -", "Vol -"],
  ["Equal", "音量 +", "Vol +"],
  ["F5", "撮影", "Shot"],
];
// What the controls take of the page: their least height below the picture
// in portrait, their width beside it in landscape (touch.css).
const POTEMARU_CONTROLS_HEIGHT = 128;
const POTEMARU_CONTROLS_WIDTH = 208;

const potemaruTouch = {
  screen: matchMedia("(pointer: coarse)").matches,
  keyboardSeen: false,
};

// The game words its prompts for touch while this holds.
function potemaruTouchOnly() {
  return potemaruTouch.screen && !potemaruTouch.keyboardSeen;
}

// The room the picture has: the page less the controls, when they show.
function potemaruPictureRoom() {
  if (!potemaruTouch.screen) return {width: innerWidth, height: innerHeight};
  return innerHeight > innerWidth ? {width: innerWidth, height: innerHeight - POTEMARU_CONTROLS_HEIGHT}
                                  : {width: innerWidth - POTEMARU_CONTROLS_WIDTH, height: innerHeight};
}

addEventListener("keydown", (e) => { if (e.isTrusted) potemaruTouch.keyboardSeen = true; }, true);

addEventListener("DOMContentLoaded", () => {
  if (!potemaruTouch.screen) return;
  document.body.classList.add("touch");
  const japanese = document.documentElement.lang == "ja";
  const controls = document.createElement("div");
  controls.id = "controls";
  for (const [code, ja, en] of POTEMARU_CONTROLS) {
    const button = document.createElement("button");
    button.dataset.key = code;
    button.textContent = japanese ? ja : en;
    const key = (down) => (e) => {
      e.preventDefault();
      if (down) button.setPointerCapture(e.pointerId);
      Module.ccall("WebControlKey", null, ["string", "number"], [code, down ? 1 : 0]);
    };
    button.addEventListener("pointerdown", key(true));
    button.addEventListener("pointerup", key(false));
    button.addEventListener("pointercancel", key(false));
    button.addEventListener("contextmenu", (e) => e.preventDefault());
    controls.appendChild(button);
  }
  document.getElementById("stage").appendChild(controls);
  dispatchEvent(new Event("resize"));
});
