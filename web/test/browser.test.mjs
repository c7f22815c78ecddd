// The page in headless Chromium (puppeteer-core driving the system's chromium on SwiftShader),
// as a 540x960 touch phone: WebGL2, no console error, the autopilot wins level 1, a reload opens
// level 2 from the kept save, a touch drag moves the mower, the screenshot is a real picture,
// and a browser without WebGL2 gets a readable message.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import puppeteer from "puppeteer-core";
import { ROOT, SITE, serveSite, tempDir, readPng, nativeGame, runWindowed } from "./support.mjs";

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch { /* next */ }
  }
  return null;
}

const PHONE = { width: 540, height: 960, deviceScaleFactor: 1, isMobile: true, hasTouch: true };
let server, browser;
const problems = [];

async function openPage(query = "", { withoutWebGL2 = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport(PHONE);
  page.on("console", m => { if (m.type() === "error") problems.push(`console: ${m.text()}`); });
  page.on("pageerror", e => problems.push(`page: ${e.message}`));
  if (withoutWebGL2) {
    await page.evaluateOnNewDocument(() => {
      const real = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === "webgl2" ? null : real.call(this, kind, ...rest);
      };
    });
  }
  await page.goto(server.url + "index.html" + query, { waitUntil: "load" });
  return page;
}

const report = page => page.evaluate(() => window.verdalith.report());

async function waitFor(page, what, predicate, seconds) {
  const end = Date.now() + seconds * 1000;
  let last = null;
  while (Date.now() < end) {
    last = await page.evaluate(() => window.verdalith?.ready ? window.verdalith.report() : null);
    if (last && predicate(last)) return last;
    await new Promise(r => setTimeout(r, 250));
  }
  assert.fail(`${what} within ${seconds} s; last report: ${JSON.stringify(last)}`);
}

before(async () => {
  assert.ok(existsSync(join(SITE, "index.html")), "build/web/site is missing: run make web");
  const executablePath = findChromium();
  assert.ok(executablePath, "no chromium on PATH (scripts/install-web-deps installs it)");
  server = await serveSite();
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
                "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath, headless: "new", args, userDataDir: tempDir("chromium"),
                                     protocolTimeout: 600000 });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test("the page plays level 1 by itself, keeps the win, and steers by touch", async () => {
  const loadStart = Date.now();
  const page = await openPage("?autopilot&seed=3");
  const first = await waitFor(page, "the first frame", r => r.frames > 0, 120);
  const loadSeconds = (Date.now() - loadStart) / 1000;
  assert.equal(first.errorCount, 0);
  assert.ok(await page.evaluate(() => {
    const gl = document.getElementById("canvas").getContext("webgl2");
    return gl instanceof WebGL2RenderingContext;
  }), "the canvas draws with WebGL2");

  const t0 = Date.now(), f0 = (await report(page)).frames;
  await new Promise(r => setTimeout(r, 3000));
  const paced = await report(page);
  const fps = (paced.frames - f0) / ((Date.now() - t0) / 1000);
  // The frame-rate governor runs on the browser's pacing: the loop measures the frames the
  // browser gives it and scales the picture by them. How many there are is the machine's
  // business; that they are measured, and the scale a share of the canvas, is the game's.
  for (const field of ["fps", "fps5", "renderScale", "graphicsTier"])
    assert.ok(Number.isFinite(paced[field]), `${field} in the page's report: ${JSON.stringify(paced[field])}`);
  assert.ok(paced.fps > 0 && paced.fps5 > 0 && paced.fps5 <= paced.fps + 1e-9, `fps ${paced.fps}, fps5 ${paced.fps5}`);
  assert.ok(paced.renderScale > 0 && paced.renderScale <= 1, `renderScale ${paced.renderScale}`);
  // SwiftShader is a software renderer: the lowest tier (its small shadow map, its cheap passes).
  assert.equal(paced.graphicsTier, 1, "SwiftShader is put in the lowest graphics tier");
  const won = await waitFor(page, "level 1 won by the autopilot", r => r.levelIndex >= 1, 400);
  assert.equal(won.errorCount, 0);
  const memory = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
  const wasmBytes = await page.evaluate(() => Module.HEAPU8.length);
  // The save reaches the browser's storage a moment after it is written.
  await new Promise(r => setTimeout(r, 1500));
  await page.close();

  const again = await openPage("");
  const reopened = await waitFor(again, "the game after a reload", r => r.sceneName !== "Loader", 120);
  assert.equal(reopened.sceneName, "Level2", "the reload opens level 2: the win was saved");
  assert.equal(reopened.levelIndex, 1);

  // A drag from the lower middle towards the top: the mower drives, the camera follows it.
  await waitFor(again, "the level to settle", r => r.frames > 60, 60);
  const before = (await report(again)).cameraPosition;
  const x = PHONE.width / 2, y = PHONE.height * 0.7;
  const touch = again.touchscreen;
  await touch.touchStart(x, y);
  for (let i = 1; i <= 30; i++) {
    await touch.touchMove(x + i * 2, y - i * 6);
    await new Promise(r => setTimeout(r, 50));
  }
  await new Promise(r => setTimeout(r, 1500));
  await touch.touchEnd();
  const moved = (await report(again)).cameraPosition;
  const distance = Math.hypot(moved[0] - before[0], moved[2] - before[2]);
  assert.ok(distance > 0.5, `the mower moved ${distance.toFixed(2)} m under a touch drag`);

  const shot = await again.screenshot({ type: "png" });
  const png = readPng(shot);
  const colours = new Set();
  for (let i = 0; i < png.rgba.length; i += 4 * 97) colours.add(png.rgba.readUInt32BE(i));
  assert.ok(colours.size > 50, `the screenshot has ${colours.size} colours: not a blank canvas`);
  if (process.env.VERDALITH_WEB_SHOT) writeFileSync(process.env.VERDALITH_WEB_SHOT, shot);

  // Turned to landscape on a denser screen: the canvas follows in device pixels.
  await again.setViewport({ ...PHONE, width: 960, height: 540, deviceScaleFactor: 2 });
  const end = Date.now() + 30000;
  let size = null;
  while (Date.now() < end) {
    size = await again.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
    if (size[0] === 1920 && size[1] === 1080) break;
    await new Promise(r => setTimeout(r, 250));
  }
  assert.deepEqual(size, [1920, 1080], "the canvas follows rotation and the pixel ratio");
  await waitFor(again, "frames after the rotation", r => r.errorCount === 0 && r.frames > reopened.frames + 5, 60);
  await again.close();

  // The native game in a window of the same size on the same machine, for the closing figures.
  const native = nativeGame();
  const nativeFps = native ? runWindowed(native, ["--seconds", "10", "--seed", "3", "--autopilot"], "native-window")?.fps ?? null : null;
  const figures = { loadToFirstFrameSeconds: loadSeconds, framesPerSecond: fps, nativeWindowFramesPerSecond: nativeFps,
                    native, jsHeapBytes: memory, wasmHeapBytes: wasmBytes };
  mkdirSync(join(ROOT, "build", "web"), { recursive: true });
  writeFileSync(join(ROOT, "build", "web", "browser-figures.json"), JSON.stringify(figures, null, 2) + "\n");
  assert.deepEqual(problems, [], "no error in the console");
});

test("a corrupt stored save is kept aside and the game starts from the defaults", async () => {
  const context = await browser.createBrowserContext();  // its own storage
  const page = await context.newPage();
  await page.setViewport(PHONE);
  const lines = [];
  page.on("console", m => lines.push(m.text()));
  page.on("pageerror", e => problems.push(`page: ${e.message}`));
  await page.goto(server.url + "index.html", { waitUntil: "load" });
  await waitFor(page, "the game", r => r.sceneName !== "Loader", 120);
  // Garbage where the progress is kept, written through to the browser's storage.
  const garbage = "not a save \u0001\u00ff of any kind";
  await page.evaluate(text => new Promise((resolve, reject) => {
    try { Module.FS.mkdir("/save/save"); } catch { /* there already */ }
    Module.FS.writeFile("/save/save/progress.dat", text);
    Module.FS.syncfs(false, err => (err ? reject(err) : resolve()));
  }), garbage);
  lines.length = 0;

  await page.reload({ waitUntil: "load" });
  const r = await waitFor(page, "the game after the corrupt save", r => r.sceneName !== "Loader", 120);
  assert.equal(r.sceneName, "Level1", "the defaults: the first level");
  assert.equal(r.levelIndex, 0);
  const kept = await page.evaluate(() => {
    const FS = Module.FS;
    return FS.analyzePath("/save/save/progress.dat.bad").exists
      ? new TextDecoder().decode(FS.readFile("/save/save/progress.dat.bad")) : null;
  });
  assert.equal(kept, garbage, "the unreadable save is kept aside, byte for byte");
  assert.ok(lines.some(l => l.includes("/save/save/progress.dat") && l.includes("moved aside")),
            `one line names the file: ${JSON.stringify(lines.slice(0, 20))}`);
  await context.close();
});

test("a browser without WebGL2 shows a readable message instead of a blank canvas", async () => {
  const page = await openPage("", { withoutWebGL2: true });
  const text = await page.$eval("#message", m => (m.hidden ? "" : m.textContent));
  assert.match(text, /WebGL 2/);
  await page.close();
});

test("a fresh install speaks the first language of the browser's list that the game has", async () => {
  for (const [languages, code] of [[["xx-YY", "de-AT", "en-US"], "de"], [["ar-EG", "en-US"], "ar"]]) {
    const context = await browser.createBrowserContext();  // storage of its own: a fresh install
    const page = await context.newPage();
    await page.setViewport(PHONE);
    page.on("pageerror", e => problems.push(`page: ${e.message}`));
    await page.evaluateOnNewDocument(list => {
      Object.defineProperty(navigator, "languages", { get: () => list });
    }, languages);
    await page.goto(server.url + "index.html", { waitUntil: "load" });
    const r = await waitFor(page, "the game", r => r.sceneName !== "Loader", 120);
    assert.equal(r.settings.langCode, code, languages.join(" "));
    await context.close();
  }
  assert.deepEqual(problems, []);
});

test("after the first visit the game starts offline, from the service worker's cache", async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(PHONE);
  await page.goto(server.url + "index.html", { waitUntil: "load" });
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await waitFor(page, "the first visit's game", r => r.frames > 0, 120);
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: "load" });
  const r = await waitFor(page, "the game offline", r => r.frames > 0, 120);
  assert.equal(r.errorCount, 0);
  await context.close();
});
