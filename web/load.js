// What both pages do before the game's main runs: the game's folder in the
// browser's memory filled with the media, the message catalogues and the
// glyph sheet from the server, and the player's stored files (storage.js).

// The languages asked for, in gettext's form ("pt_BR"), the first one first.
function potemaruLanguages(list) {
  return list.map((l) => l.replace("-", "_"));
}

// The file's bytes; null when the server has none and missing is allowed.
// A failure names the file.
async function potemaruFetch(url, missing = false) {
  try {
    const response = await fetch(url);
    if (missing && response.status == 404) return null;
    if (!response.ok) throw new Error(response.status + " " + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    throw new Error(url + ": " + (e.message || e));
  }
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
    const bytes = await potemaruFetch(path, true);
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

// Runs prepare (a Promise) before main; a failure is shown in the element,
// which offers to try again (retry.js).
function potemaruBeforeMain(Module, prepare, status) {
  Module.preRun = [() => {
    Module.addRunDependency("potemaru-files");
    const attempt = () => prepare().then(() => Module.removeRunDependency("potemaru-files"), (e) => {
      console.error(e);
      potemaruOfferRetry(status, e, attempt);
    });
    attempt();
  }];
}
