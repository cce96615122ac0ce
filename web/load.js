// What both pages do before the game's main runs: the game's folder in the
// browser's memory filled with the message catalogues and the glyph sheet
// from the server, and the player's stored files (storage.js); and the
// media, fetched as the game asks for them.

// The languages asked for, in gettext's form ("pt_BR"), the first one first.
function potemaruLanguages(list) {
  return list.map((l) => l.replace("-", "_"));
}

// The server's name of a file of the build (scripts/finish-web.mjs names
// them after their content; potemaruAssets is the table, in the page).
function potemaruUrl(name) {
  if (!Object.hasOwn(potemaruAssets, name)) throw new Error(name + ": not a file of this build");
  return potemaruAssets[name];
}

// The bytes at URL; a failure names the file (the build's name of it).
// priority: "high" for what the game waits for, "low" for what comes
// behind it.
async function potemaruFetch(url, priority = "auto", name = url) {
  try {
    const response = await fetch(url, {priority});
    if (!response.ok) throw new Error(response.status + " " + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    throw new Error(name + ": " + (e.message || e));
  }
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
    this.loading[name] = this.loading[name] || potemaruFetch(potemaruUrl(name), priority, name).then((bytes) => {
      const slash = name.lastIndexOf("/");
      this.FS.mkdirTree(this.folder + "/" + name.slice(0, slash));
      this.FS.writeFile(this.folder + "/" + name, bytes);
    }, (e) => {
      console.error("potemaru: cannot fetch " + (e.message || e));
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
  if (Object.hasOwn(potemaruAssets, path)) await potemaruMedia.load(path);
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
    .filter((path) => Object.hasOwn(potemaruAssets, path))
    .map(async (path) => {
      const bytes = await potemaruFetch(potemaruUrl(path), "auto", path);
      FS.mkdirTree(folder + "/" + path.slice(0, path.lastIndexOf("/")));
      FS.writeFile(folder + "/" + path, bytes);
    });
  const [sheet] = await Promise.all([potemaruFetch(potemaruUrl("glyphs.sheet"), "auto", "glyphs.sheet"), ...catalogues,
                                     allMedia ? potemaruMedia.all() : null]);
  FS.writeFile("/glyphs.sheet", sheet);
  for (const [name, bytes] of Object.entries(files)) {
    const slash = name.lastIndexOf("/");
    if (slash > 0) FS.mkdirTree(folder + "/" + name.slice(0, slash));
    FS.writeFile(folder + "/" + name, bytes);
  }
}

// Runs prepare (a Promise) before main; a failure is shown in the element,
// which offers to try again (retry.js). Module finds the game's .wasm by its
// name in the build.
function potemaruBeforeMain(Module, prepare, status) {
  Module.locateFile = (name) => potemaruUrl(name);
  Module.preRun = [() => {
    Module.addRunDependency("potemaru-files");
    const attempt = () => prepare().then(() => Module.removeRunDependency("potemaru-files"), (e) => {
      console.error(e);
      potemaruOfferRetry(status, e, attempt);
    });
    attempt();
  }];
}

// Starts the program's script (a file of the build) once the page has set
// Module up.
function potemaruStart(name) {
  const script = document.createElement("script");
  script.src = potemaruUrl(name);
  document.body.appendChild(script);
}
