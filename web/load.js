// What both pages do before the game's main runs: the game's folder in the
// browser's memory filled with the media, the message catalogues and the
// glyph sheet from the server, and the player's stored files.

// The player's files, kept in the browser's IndexedDB by their names in the
// game's folder ("data.dat", "スクリーンショット/1.png").
const potemaruStore = {
  db: null,
  open() {
    this.db = this.db || new Promise((resolve, reject) => {
      const request = indexedDB.open("potemaru", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("files");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    return this.db;
  },
  async put(name, bytes) {
    const db = await this.open();
    return new Promise((resolve, reject) => {
      const t = db.transaction("files", "readwrite");
      t.objectStore("files").put(bytes, name);
      t.oncomplete = () => resolve();
      t.onerror = () => reject(t.error);
    });
  },
  async all() {
    const db = await this.open();
    return new Promise((resolve, reject) => {
      const files = {};
      const t = db.transaction("files");
      t.objectStore("files").openCursor().onsuccess = (e) => {
        const cursor = e.target.result;
        if (!cursor) return resolve(files);
        files[cursor.key] = cursor.value;
        cursor.continue();
      };
      t.onerror = () => reject(t.error);
    });
  },
};

// The languages asked for, in gettext's form ("pt_BR"), the first one first.
function potemaruLanguages(list) {
  return list.map((l) => l.replace("-", "_"));
}

async function potemaruFetch(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(url + ": " + response.status + " " + response.statusText);
  return new Uint8Array(await response.arrayBuffer());
}

// Fills FOLDER (made the working directory) before main: media.pack, the
// catalogues of the languages (those the server lacks are left out), the
// glyph sheet at the root, and the files given ({ name: bytes }).
async function potemaruPrepare(Module, folder, languages, files) {
  const FS = Module.FS;
  FS.mkdirTree(folder);
  FS.chdir(folder);
  const wanted = new Set(["en"]);
  for (const l of languages) {
    wanted.add(l.split(".")[0]);
    wanted.add(l.split(/[_.@]/)[0]);
  }
  const catalogues = [...wanted].map(async (l) => {
    const path = "locale/" + l + "/LC_MESSAGES/potemaru.mo";
    const bytes = await potemaruFetch(path).catch(() => null);
    if (!bytes) return;
    FS.mkdirTree(folder + "/locale/" + l + "/LC_MESSAGES");
    FS.writeFile(folder + "/" + path, bytes);
  });
  const [pack, sheet] = await Promise.all([potemaruFetch("media.pack"), potemaruFetch("glyphs.sheet"), ...catalogues]);
  FS.writeFile(folder + "/media.pack", pack);
  FS.writeFile("/glyphs.sheet", sheet);
  for (const [name, bytes] of Object.entries(files)) {
    const slash = name.lastIndexOf("/");
    if (slash > 0) FS.mkdirTree(folder + "/" + name.slice(0, slash));
    FS.writeFile(folder + "/" + name, bytes);
  }
}

// Runs prepare (a Promise) before main; a failure is shown in the element.
function potemaruBeforeMain(Module, prepare, status) {
  Module.preRun = [() => {
    Module.addRunDependency("potemaru-files");
    prepare().then(() => Module.removeRunDependency("potemaru-files"), (e) => {
      status.textContent = String(e);
      console.error(e);
    });
  }];
}
