// The player's files, kept in the browser's IndexedDB by their names in the
// game's folder ("data.dat", "スクリーンショット/1.png"). Only those names
// are ever stored or handed to the game: an entry of another name, or that
// is not bytes, is moved into the store "aside" with one line on the
// console, never written over the media. Without IndexedDB, or when it
// refuses the page or cannot be read, the game keeps its files for the
// visit only and the start page says that nothing will be kept.

const POTEMARU_SETTINGS = ["data.dat", "Slot.txt", "Sound.txt", "Seats.txt"];
const POTEMARU_SCREENSHOT = /^スクリーンショット\/[1-9][0-9]*\.png$/;

function potemaruPlayerFile(name) {
  return POTEMARU_SETTINGS.includes(name) || POTEMARU_SCREENSHOT.test(name);
}

const potemaruStore = {
  db: null,
  kept: true,  // false once the store is out of reach: nothing is written
  open() {
    this.db = this.db || new Promise((resolve, reject) => {
      if (!window.indexedDB) throw new Error("the browser has no IndexedDB");
      const request = indexedDB.open("potemaru", 2);
      request.onupgradeneeded = () => {
        for (const store of ["files", "aside"])
          if (!request.result.objectStoreNames.contains(store)) request.result.createObjectStore(store);
      };
      request.onsuccess = () => {
        // A newer page's upgrade must not wait on this one.
        request.result.onversionchange = () => request.result.close();
        resolve(request.result);
      };
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error("another tab of the game holds the storage"));
    });
    return this.db;
  },
  // Resolves once the bytes are stored; rejects when the browser refused
  // them (its quota full, say). Out of reach, the file stays the visit's.
  async put(name, bytes) {
    if (!potemaruPlayerFile(name)) throw new Error(name + " is not one of the player's files");
    if (!this.kept) return;
    const db = await this.open();
    return new Promise((resolve, reject) => {
      const t = db.transaction("files", "readwrite");
      t.objectStore("files").put(bytes, name);
      t.oncomplete = () => resolve();
      t.onabort = () => reject(t.error || new Error("the write was aborted"));
    });
  },
  // { name: bytes } of the player's files stored; what else is stored goes
  // aside first.
  async all() {
    if (!this.kept) return {};
    try {
      const db = await this.open();
      const [files, strays] = await potemaruReadStore(db);
      if (strays.length) await potemaruSetAside(db, strays);
      return files;
    } catch (e) {
      this.kept = false;
      console.warn("potemaru: the browser's storage cannot be used (" + e + "); nothing will be kept");
      potemaruNothingKept();
      return {};
    }
  },
};

// The player's files and the strays ([key, value]) of the store "files".
function potemaruReadStore(db) {
  return new Promise((resolve, reject) => {
    const files = {}, strays = [];
    const t = db.transaction("files");
    t.objectStore("files").openCursor().onsuccess = (e) => {
      const cursor = e.target.result;
      if (!cursor) return resolve([files, strays]);
      if (typeof cursor.key == "string" && potemaruPlayerFile(cursor.key) && cursor.value instanceof Uint8Array)
        files[cursor.key] = cursor.value;
      else strays.push([cursor.key, cursor.value]);
      cursor.continue();
    };
    t.onabort = () => reject(t.error);
  });
}

// Moves the strays into "aside", one console line each. One that cannot be
// moved stays where it is, to be passed over again next time.
function potemaruSetAside(db, strays) {
  return new Promise((resolve) => {
    const t = db.transaction(["files", "aside"], "readwrite");
    for (const [key, value] of strays) {
      t.objectStore("aside").put(value, key);
      t.objectStore("files").delete(key);
      console.warn("potemaru: the stored entry " + JSON.stringify(String(key)) +
                   " is not one of the player's files; set aside, unused");
    }
    t.oncomplete = t.onabort = () => resolve();
  });
}

// The start page's note that the browser keeps nothing.
function potemaruNothingKept() {
  const note = document.createElement("p");
  note.id = "nothing-kept";
  note.textContent = document.documentElement.lang == "ja"
    ? "このブラウザには何も保存できません。設定とスクリーンショットの番号はページを閉じると消えます（スクリーンショットはダウンロードされます）。"
    : "This browser keeps nothing for the game: the settings and the screenshots' numbers go when the page closes "
      + "(the screenshots are still downloaded).";
  document.getElementById("start").appendChild(note);
}
