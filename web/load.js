// What both pages do before the game's main runs: the game's folder in the
// browser's memory filled with the message catalogues and the glyph sheet
// from the server, and the player's stored files; and the media, fetched as
// the game asks for them.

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

// The server's name of a file of the build (scripts/finish-web.mjs names
// them after their content; potemaruAssets is the table, in the page).
function potemaruUrl(name) {
  if (!(name in potemaruAssets)) throw new Error(name + ": not a file of this build");
  return potemaruAssets[name];
}

// priority: "high" for what the game waits for, "low" for what comes
// behind it.
async function potemaruFetch(url, priority = "auto") {
  const response = await fetch(url, {priority});
  if (!response.ok) throw new Error(url + ": " + response.status + " " + response.statusText);
  return new Uint8Array(await response.arrayBuffer());
}

// The build's media files, "media/image/logo.png" and the like.
function potemaruMediaNames() {
  return Object.keys(potemaruAssets).filter((name) => name.startsWith("media/"));
}

// Writes NAME, fetched, into FOLDER; one fetch a file however often asked.
// A fetch that fails is named on the console and forgotten, so that the
// next ask tries again; the game meanwhile finds no such file, says so and
// goes on without it.
const potemaruMedia = {
  FS: null,
  folder: "",
  loading: {},
  load(name, priority = "high") {
    this.loading[name] = this.loading[name] || potemaruFetch(potemaruUrl(name), priority).then((bytes) => {
      const slash = name.lastIndexOf("/");
      this.FS.mkdirTree(this.folder + "/" + name.slice(0, slash));
      this.FS.writeFile(this.folder + "/" + name, bytes);
    }, (e) => {
      console.error("potemaru: cannot fetch " + name + ": " + (e.message || e));
      delete this.loading[name];
    });
    return this.loading[name];
  },
  // Every file, two at a time, in the order of the table, behind what the
  // game asks for.
  async all() {
    const names = potemaruMediaNames();
    const next = async () => {
      for (let name; (name = names.shift());) await this.load(name, "low");
    };
    await Promise.all([next(), next()]);
  },
};

// Called by the game (BackendAwaitMedia) before it opens a media file: a
// file of the build is fetched first if it is not yet there; any other
// path the game looks for is left for it to miss.
async function potemaruAwaitMedia(path) {
  if (path in potemaruAssets) await potemaruMedia.load(path);
}

// Fills FOLDER (made the working directory) before main: the catalogues of
// the languages that the build has, the glyph sheet at the root, the files
// given ({ name: bytes }), and the media, all of them when allMedia is true;
// else they come as the game asks for them (potemaruAwaitMedia), and the
// rest behind the first frame.
async function potemaruPrepare(Module, folder, languages, files, allMedia) {
  const FS = Module.FS;
  FS.mkdirTree(folder);
  FS.chdir(folder);
  potemaruMedia.FS = FS;
  potemaruMedia.folder = folder;
  const wanted = new Set(["en"]);
  for (const l of languages) {
    wanted.add(l.split(".")[0]);
    wanted.add(l.split(/[_.@]/)[0]);
  }
  const catalogues = [...wanted].map((l) => "locale/" + l + "/LC_MESSAGES/potemaru.mo")
    .filter((path) => path in potemaruAssets)
    .map(async (path) => {
      const bytes = await potemaruFetch(potemaruUrl(path));
      FS.mkdirTree(folder + "/" + path.slice(0, path.lastIndexOf("/")));
      FS.writeFile(folder + "/" + path, bytes);
    });
  const [sheet] = await Promise.all([potemaruFetch(potemaruUrl("glyphs.sheet")), ...catalogues,
                                     allMedia ? potemaruMedia.all() : null]);
  FS.writeFile("/glyphs.sheet", sheet);
  for (const [name, bytes] of Object.entries(files)) {
    const slash = name.lastIndexOf("/");
    if (slash > 0) FS.mkdirTree(folder + "/" + name.slice(0, slash));
    FS.writeFile(folder + "/" + name, bytes);
  }
}

// Runs prepare (a Promise) before main; a failure is shown in the element.
// Module finds the game's .wasm by its name in the build.
function potemaruBeforeMain(Module, prepare, status) {
  Module.locateFile = (name) => potemaruUrl(name);
  Module.preRun = [() => {
    Module.addRunDependency("potemaru-files");
    prepare().then(() => Module.removeRunDependency("potemaru-files"), (e) => {
      status.textContent = String(e);
      console.error(e);
    });
  }];
}

// Starts the program's script (a file of the build) once the page has set
// Module up.
function potemaruStart(name) {
  const script = document.createElement("script");
  script.src = potemaruUrl(name);
  document.body.appendChild(script);
}
