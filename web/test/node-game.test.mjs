// The web build's game logic, run under node: the autopilot wins every hand-made level with no
// error logged, and a seed plays the same run as the native build.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { NODE_GAME, runGame, nativeGame } from "./support.mjs";

const LEVELS = ["Level1", "Level2", "Level3", "Level4", "Level5", "Level6", "Level7", "Level8"];

test("the node build is there", () => {
  assert.ok(existsSync(NODE_GAME), `${NODE_GAME} is missing: run make web`);
});

test("the autopilot wins every hand-made level under node, with no error", () => {
  const r = runGame("node", ["--headless", "--autopilot", "--seed", "3", "--seconds", "1500"], "levels");
  assert.equal(r.errorCount, 0);
  const won = new Map();
  for (const l of r.autopilot?.levels ?? []) if (l.won) won.set(l.scene, l.seconds);
  for (const level of LEVELS) assert.ok(won.has(level), `${level} was not won: ${JSON.stringify(r.autopilot)}`);
});

test("a seed plays the same run in wasm as natively", t => {
  const native = nativeGame();
  if (!native) return t.skip("no native build (build/release or build/asan) to compare with");
  const args = ["--headless", "--seconds", "300", "--seed", "3"];
  const wasm = runGame("node", args, "wasm");
  const desktop = runGame(native, args, "native");
  delete wasm.realTime;
  delete desktop.realTime;
  // Every other field to the last bit, the camera's resting place too: the trigonometry the
  // simulation feeds back into itself is our own (engine/core/Trig), not the C library's.
  assert.deepEqual(wasm, desktop);
});
