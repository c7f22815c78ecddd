// Put before the node build's code: node 20 has a global fetch, which emscripten 3.1.6 then
// uses to load the .wasm by a path fetch cannot open; without it the file is read from disk,
// so a plain `node build/web/node/verdalith.js` starts.
var fetch = undefined;
