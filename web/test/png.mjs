// Just enough PNG for the browser test: reads the recorder's frames (8-bit
// indexed, grey, RGB or RGBA; not interlaced) into RGBA, and writes RGBA
// frames so that a failing canvas can be looked at.

import { deflateSync, inflateSync } from 'node:zlib';

const kSignature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Returns { width, height, rgba, indices, palette } (the last two for an
// indexed image, else null) or throws with the file's name and what was wrong.
export function readPng(bytes, name) {
  const fail = (what) => {
    throw new Error(`${name}: ${what}`);
  };
  if (bytes.length < 8 || !bytes.subarray(0, 8).equals(kSignature)) fail('not a PNG file (bad signature)');
  let offset = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (offset + 12 <= bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    if (offset + 12 + length > bytes.length) fail(`chunk ${type} at byte ${offset} runs past the end`);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colourType: body[9],
        interlace: body[12],
      };
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  if (header === null) fail('no IHDR chunk');
  const { width, height, depth, colourType, interlace } = header;
  const channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[colourType];
  if (depth !== 8 || channels === undefined || interlace !== 0) {
    fail(`unsupported layout: depth ${depth}, colour type ${colourType}, interlace ${interlace}`);
  }
  if (colourType === 3 && palette === null) fail('indexed image without a PLTE chunk');

  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length < height * (stride + 1)) fail(`image data holds ${raw.length} bytes, expected ${height * (stride + 1)}`);
  const samples = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = samples.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? samples.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up ? up[i] : 0;
      const c = up && i >= channels ? up[i - channels] : 0;
      let v;
      switch (filter) {
        case 0: v = line[i]; break;
        case 1: v = line[i] + a; break;
        case 2: v = line[i] + b; break;
        case 3: v = line[i] + ((a + b) >> 1); break;
        case 4: v = line[i] + paeth(a, b, c); break;
        default: fail(`row ${y} has unknown filter ${filter}`);
      }
      out[i] = v & 0xff;
    }
  }

  const rgba = Buffer.alloc(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    let r, g, b, alpha = 255;
    if (colourType === 3) {
      const index = samples[p];
      if (index * 3 + 2 >= palette.length) fail(`pixel ${p} uses colour ${index}, beyond the palette`);
      [r, g, b] = [palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]];
    } else if (colourType === 0) {
      r = g = b = samples[p];
    } else {
      [r, g, b] = [samples[p * channels], samples[p * channels + 1], samples[p * channels + 2]];
      if (channels === 4) alpha = samples[p * 4 + 3];
    }
    rgba[p * 4] = r;
    rgba[p * 4 + 1] = g;
    rgba[p * 4 + 2] = b;
    rgba[p * 4 + 3] = alpha;
  }
  return { width, height, rgba, indices: colourType === 3 ? samples : null, palette };
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, tail]);
}

export function writePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; ++y) {
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([
    kSignature,
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
