// Puts a WebAssembly module's initial memory back into one data segment.
//
//   node pc/web/whole-data.mjs IN.wasm OUT.wasm
//
// The optimiser leaves out runs of zeros from the data and splits it into
// many segments; the page's program keeps its patchable blocks (the texts,
// the module) whole, byte for byte as in the native program, so that a
// maker finds each block at its marker and rewrites it in place. Every
// active segment of memory 0 is merged into one, from the lowest address to
// the end of the highest, the gaps zero as memory starts. Compressed, the
// zeros cost next to nothing.
import {readFileSync, writeFileSync} from 'node:fs';

const [input, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node whole-data.mjs IN.wasm OUT.wasm');
  process.exit(2);
}
const wasm = readFileSync(input);
if (wasm.readUInt32LE(0) !== 0x6d736100 || wasm.readUInt32LE(4) !== 1) fail('not a WebAssembly module');

function fail(why) {
  console.error(`whole-data: ${input}: ${why}`);
  process.exit(1);
}

function uleb(at) {
  let value = 0, shift = 0, byte;
  do {
    byte = wasm[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return [value, at];
}

function sleb32(at) {
  let value = 0, shift = 0, byte;
  do {
    byte = wasm[at++];
    value |= (byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (shift < 32 && (byte & 0x40)) value |= -1 << shift;
  return [value, at];
}

function encodeUleb(value) {
  const bytes = [];
  do {
    let byte = value % 128;
    value = Math.floor(value / 128);
    if (value) byte |= 0x80;
    bytes.push(byte);
  } while (value);
  return Buffer.from(bytes);
}

function encodeSleb32(value) {
  const bytes = [];
  for (;;) {
    const byte = value & 0x7f;
    value >>= 7;
    if ((value === 0 && !(byte & 0x40)) || (value === -1 && (byte & 0x40))) {
      bytes.push(byte);
      return Buffer.from(bytes);
    }
    bytes.push(byte | 0x80);
  }
}

const parts = [wasm.subarray(0, 8)];
let at = 8, merged = false;
while (at < wasm.length) {
  const id = wasm[at];
  const [size, bodyAt] = uleb(at + 1);
  const end = bodyAt + size;
  if (id === 12) fail('a data count section (bulk memory) is not handled');
  if (id !== 11) {
    parts.push(wasm.subarray(at, end));
    at = end;
    continue;
  }
  let [count, p] = uleb(bodyAt);
  const segments = [];
  for (let i = 0; i < count; ++i) {
    const [flags, q] = uleb(p);
    if (flags !== 0 || wasm[q] !== 0x41) fail('a data segment that is not active at a constant address');
    const [offset, r] = sleb32(q + 1);
    if (wasm[r] !== 0x0b) fail('a data segment whose address is not a plain constant');
    const [length, s] = uleb(r + 1);
    segments.push({offset: offset >>> 0, bytes: wasm.subarray(s, s + length)});
    p = s + length;
  }
  const low = Math.min(...segments.map((s) => s.offset));
  const high = Math.max(...segments.map((s) => s.offset + s.bytes.length));
  const memory = Buffer.alloc(high - low);
  for (const s of segments) s.bytes.copy(memory, s.offset - low);
  const body = Buffer.concat([encodeUleb(1), encodeUleb(0), Buffer.from([0x41]), encodeSleb32(low | 0),
    Buffer.from([0x0b]), encodeUleb(memory.length), memory]);
  parts.push(Buffer.from([11]), encodeUleb(body.length), body);
  merged = true;
  at = end;
}
if (!merged) fail('no data section');
writeFileSync(output, Buffer.concat(parts));
