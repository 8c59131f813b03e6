// The page's PNG of a frame, byte for byte the file the recorder writes for
// the same frame (src/media/png_writer.cpp: libpng with its defaults over
// Debian's zlib): the signature; IHDR, 320 x 200, 8-bit indexed; PLTE, all
// 256 colours; pHYs, 6 pixels across to 5 down, the 4:3 screen's pixel;
// the rows unfiltered, as libpng leaves an indexed image, deflated at zlib's
// default level by pako (a line-for-line port of zlib's deflate, giving its
// bytes) and cut into IDAT chunks of libpng's 8192-byte buffer; IEND.
// Neither zlib nor libpng is at hand for the WebAssembly build, hence this.

// eslint-disable-next-line no-unused-vars
const marshookPng = (function () {
  'use strict';

  const kWidth = 320;
  const kHeight = 200;
  const kIdatBytes = 8192;
  const kSignature = [137, 80, 78, 71, 13, 10, 26, 10];

  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }

  // `indices`: the frame's 64000 colour indices, row after row from the top;
  // `rgb`: 768 bytes, red, green and blue of the 256 colours, 8 bits each.
  return function encode(indices, rgb) {
    const rows = new Uint8Array((kWidth + 1) * kHeight);  // filter type 0 before each row
    for (let y = 0; y < kHeight; ++y) rows.set(indices.subarray(y * kWidth, (y + 1) * kWidth), y * (kWidth + 1) + 1);
    const compressed = pako.deflate(rows, { level: 6, windowBits: 15, memLevel: 8, strategy: 0 });

    const chunks = [];
    const chunk = (type, data) => chunks.push([type, data]);
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, kWidth);
    view.setUint32(4, kHeight);
    header.set([8, 3, 0, 0, 0], 8);  // depth 8, indexed; deflate, adaptive filters, not interlaced
    chunk('IHDR', header);
    chunk('PLTE', rgb.subarray(0, 768));
    chunk('pHYs', new Uint8Array([0, 0, 0, 6, 0, 0, 0, 5, 0]));  // unit unknown: an aspect only
    for (let at = 0; at < compressed.length; at += kIdatBytes) chunk('IDAT', compressed.subarray(at, at + kIdatBytes));
    chunk('IEND', new Uint8Array(0));

    let size = kSignature.length;
    for (const [, data] of chunks) size += 12 + data.length;
    const png = new Uint8Array(size);
    const out = new DataView(png.buffer);
    png.set(kSignature, 0);
    let at = kSignature.length;
    for (const [type, data] of chunks) {
      out.setUint32(at, data.length);
      for (let i = 0; i < 4; ++i) png[at + 4 + i] = type.charCodeAt(i);
      png.set(data, at + 8);
      let c = 0xffffffff;
      for (let i = at + 4; i < at + 8 + data.length; ++i) c = crcTable[(c ^ png[i]) & 0xff] ^ (c >>> 8);
      out.setUint32(at + 8 + data.length, (c ^ 0xffffffff) >>> 0);
      at += 12 + data.length;
    }
    return png;
  };
})();
