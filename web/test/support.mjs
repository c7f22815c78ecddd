// Shared by the web tests: paths, running the node build, a static server on 127.0.0.1, and a
// PNG reader for screenshots.
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, readFileSync, mkdtempSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, extname, normalize, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

export const ROOT = normalize(join(dirname(fileURLToPath(import.meta.url)), "..", ".."));
export const SITE = join(ROOT, "build", "web", "site");
export const NODE_GAME = join(ROOT, "build", "web", "node", "verdalith.js");

export function tempDir(name) {
  return mkdtempSync(join(tmpdir(), `verdalith-${name}-`));
}

// Runs a headless game (the node build, or a native binary) and returns its report.
export function runGame(command, args, name) {
  const dir = tempDir(name);
  const report = join(dir, "report.json");
  const full = [...args, "--data-dir", join(dir, "data"), "--report", report];
  const argv = command === "node" ? [NODE_GAME, ...full] : full;
  const run = spawnSync(command === "node" ? process.execPath : command, argv,
                        { cwd: ROOT, encoding: "utf8", maxBuffer: 64 << 20 });
  if (run.status !== 0)
    throw new Error(`${command} ${full.join(" ")} ended with ${run.status}:\n${(run.stderr || "").slice(-2000)}`);
  return JSON.parse(readFileSync(report, "utf8"));
}

// A native game in a window (SDL's offscreen driver) of the phone's size; its report, or null
// when no window could be opened here.
export function runWindowed(command, args, name) {
  const dir = tempDir(name);
  const report = join(dir, "report.json");
  const full = [...args, "--data-dir", join(dir, "data"), "--report", report, "--log-level", "error"];
  const run = spawnSync(command, full, {
    cwd: ROOT, encoding: "utf8", maxBuffer: 64 << 20,
    env: { ...process.env, SDL_VIDEODRIVER: "offscreen", ALSOFT_DRIVERS: "null", ASAN_OPTIONS: "detect_leaks=0" },
  });
  if (run.status !== 0 || !existsSync(report)) return null;
  return JSON.parse(readFileSync(report, "utf8"));
}

// The native game to compare with: VERDALITH_NATIVE, or the release or sanitizer build.
export function nativeGame() {
  for (const p of [process.env.VERDALITH_NATIVE, join(ROOT, "build/release/app/verdalith"),
                   join(ROOT, "build/asan/app/verdalith")])
    if (p && existsSync(p)) return p;
  return null;
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream", ".png": "image/png",
                ".webmanifest": "application/manifest+json", ".json": "application/json" };

// Serves build/web/site on 127.0.0.1 at a free port; resolves to { url, close }.
export function serveSite() {
  return new Promise(resolve => {
    const server = createServer((req, res) => {
      let path = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
      if (path.endsWith("/")) path += "index.html";
      const file = normalize(join(SITE, path));
      if (!file.startsWith(SITE) || !existsSync(file) || !statSync(file).isFile()) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { "Content-Type": TYPES[extname(file)] || "application/octet-stream",
                           "Cache-Control": "no-cache" });
      res.end(readFileSync(file));
    });
    server.listen(0, "127.0.0.1", () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise(done => { server.closeAllConnections?.(); server.close(done); }),
    }));
  });
}

// Decodes an 8-bit RGB or RGBA PNG (what Chromium's screenshots are) into { width, height, rgba }.
export function readPng(buffer) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buffer.length) {
    const len = buffer.readUInt32BE(pos), kind = buffer.toString("ascii", pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + len);
    if (kind === "IHDR") {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4); type = data[9];
      if (data[8] !== 8 || (type !== 2 && type !== 6)) throw new Error("not an 8-bit RGB(A) PNG");
    } else if (kind === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = inflateSync(Buffer.concat(idat));
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? line[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + p) & 255;
    }
    for (let x = 0; x < width; x++) {
      out[(y * width + x) * 4] = line[x * bpp];
      out[(y * width + x) * 4 + 1] = line[x * bpp + 1];
      out[(y * width + x) * 4 + 2] = line[x * bpp + 2];
      out[(y * width + x) * 4 + 3] = bpp === 4 ? line[x * bpp + 3] : 255;
    }
    prev = line;
  }
  return { width, height, rgba: out };
}
