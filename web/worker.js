// The worker's side of the page (after the WebAssembly module's own script in the worker, so FS,
// WORKERFS and the module's calls are in scope): each database the page hands over is mounted
// read-only through WORKERFS, which reads it with File.slice as the filter asks, never whole; an
// export's standard output is a device whose writes go to the page in parts (text formats), or
// into the SQLite database or the workbook this worker makes (sqlite_output.js, xlsx_output.js).
'use strict';

let outputSink = null;  // where the bytes of the export in progress go

// Standard output (descriptor 1) reopened on a device of ours: large writes, not a terminal.
function routeStandardOutput() {
  const device = FS.makedev(64, 0);
  FS.registerDevice(device, {
    open() {},
    close() {},
    read() { return 0; },
    write(stream, buffer, offset, length) {
      if (outputSink) outputSink(buffer.subarray(offset, offset + length));
      return length;
    },
  });
  FS.mkdev('/dev/qadb-output', device);
  FS.close(FS.streams[1]);
  const reopened = FS.open('/dev/qadb-output', 'w');
  if (reopened.fd !== 1) throw new Error('standard output is not descriptor 1');
}

// WORKERFS reads every request through its own File.slice, and each such read costs the browser
// about as much as reading megabytes; the filter asks for its 64 KiB buffer at a time and the
// chain walk for a few bytes at some blocks, so reads are served from one window of the file read
// ahead (a File does not change once picked).
function readAhead() {
  const readThrough = WORKERFS.stream_ops.read;
  const reader = new FileReaderSync();
  const windowSize = 64 << 20;
  let file = null;
  let start = 0;
  let bytes = new Uint8Array(0);
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    if (length > windowSize) return readThrough.call(this, stream, buffer, offset, length, position);
    const contents = stream.node.contents;
    if (contents !== file || position < start || position + length > start + bytes.length) {
      if (position >= stream.node.size) return 0;
      file = contents;
      start = position;
      bytes = new Uint8Array(reader.readAsArrayBuffer(contents.slice(position, position + windowSize)));
    }
    const part = bytes.subarray(position - start, Math.min(position - start + length, bytes.length));
    buffer.set(part, offset);
    return part.length;
  };
}

// A part of an output for the page: a copy, since the bytes given may be a view into memory their
// maker goes on using (the module's heap, the compressor's window).
function sendChunk(id, bytes) {
  const copy = bytes.slice();
  postMessage({type: 'chunk', id, bytes: copy}, [copy.buffer]);
}

// An output for the page in large parts: the module's many writes are copied once, into the part
// being filled, and each full part is moved to the page, not copied; a message a part rather than
// one a write, as a message and the page's keeping of it cost about as much as megabytes of bytes.
class PartSender {
  constructor(id, size = 8 << 20) {
    this.id = id;
    this.size = size;
    this.part = new Uint8Array(size);
    this.filled = 0;
  }
  push(bytes) {
    for (let at = 0; at < bytes.length;) {
      const n = Math.min(bytes.length - at, this.size - this.filled);
      this.part.set(bytes.subarray(at, at + n), this.filled);
      this.filled += n;
      at += n;
      if (this.filled === this.size) {
        postMessage({type: 'chunk', id: this.id, bytes: this.part}, [this.part.buffer]);
        this.part = new Uint8Array(this.size);
        this.filled = 0;
      }
    }
  }
  // The last part, as a copy of its bytes only.
  flush() {
    if (this.filled > 0) sendChunk(this.id, this.part.subarray(0, this.filled));
    this.filled = 0;
  }
}

const mounted = new Map();  // page's id -> the path of its file here

function pathOf(id, file) {
  let path = mounted.get(id);
  if (!path) {
    const folder = '/in/' + id;
    FS.mkdirTree(folder);
    FS.mount(WORKERFS, {files: [file]}, folder);
    path = folder + '/' + file.name;
    mounted.set(id, path);
  }
  return path;
}

function callJson(name, types, args) {
  const pointer = Module.ccall(name, 'number', types, args);
  const text = UTF8ToString(pointer);
  Module._free(pointer);
  return JSON.parse(text);
}

// An export that did not start, with its error as the module gives errors.
function failure(error) {
  return {ok: false, error, warnings: [], damage: [], rows: 0};
}

function describe(path, name, encoding) {
  return callJson('qadb_describe', ['string', 'string', 'string'], [path, name, encoding]);
}

// The CSV, naming and column options go only to an output of the format chosen: the SQLite file
// and the workbook are made from the export's SQL and JSON Lines with all its columns and names.
function runExport(path, name, o, format, dialect) {
  const own = format === o.format;
  const csv = own && format === 'csv';
  return callJson('qadb_export',
                  ['string', 'string', 'string', 'string', 'string', 'string', 'number', 'number', 'number',
                   'string', 'string', 'string', 'string', 'string', 'string', 'number', 'number', 'number',
                   'string'],
                  [path, name, format, o.encoding, o.values, dialect, o.header ? 1 : 0,
                   o.limit === null ? -1 : o.limit, o.salvage ? 1 : 0,
                   o.emptyText || 'null', (own && o.names) || 'as-is', (own && format === 'sql' && o.ifExists) || '',
                   csv ? o.delimiter || ',' : ',', csv ? o.quote || 'minimal' : 'minimal',
                   csv && typeof o.nullText === 'string' ? o.nullText : null,
                   csv && o.crlf ? 1 : 0, csv && o.bom ? 1 : 0, o.offset || 0, (own && o.columns) || '']);
}

// Counts line ends as the rows go by, for the progress the page shows (every format writes one
// line or more a record).
function countingRows(id, records, pass) {
  let lines = 0;
  let counted = 0;  // bytes whose lines were counted
  let total = 0;
  let shown = 0;
  return (bytes) => {
    // Counting every line end cost a tenth of an export: past the first megabytes the rows are
    // reckoned from the bytes at the lines' length so far, which is close enough for a progress bar.
    if (counted < (4 << 20)) {
      for (let i = bytes.indexOf(10); i >= 0; i = bytes.indexOf(10, i + 1)) lines++;
      counted += bytes.length;
    }
    total += bytes.length;
    const now = performance.now();
    if (now - shown > 100) {
      shown = now;
      const rows = counted > 0 ? Math.round(lines * total / counted) : 0;
      postMessage({type: 'progress', id, rows: Math.min(rows, records)});
    }
    pass(bytes);
  };
}

function exportText(id, path, name, o) {
  const parts = new PartSender(id);
  outputSink = countingRows(id, o.records, (bytes) => parts.push(bytes));
  const dialect = o.format === 'sql' ? o.dialect : 'sqlite';
  const outcome = runExport(path, name, o, o.format, dialect);
  parts.flush();
  return outcome;
}

// All the outputs in one zip, each read from its Blob in pieces and sent on as it is packed; a
// workbook is compressed already and goes in stored.
function zipOutputs(id, entries) {
  const reader = new FileReaderSync();
  const zip = new fflate.Zip((error, bytes) => {
    if (error) throw error;
    sendChunk(id, bytes);
  });
  const piece = 1 << 20;
  for (const {name, blob} of entries) {
    const member = name.endsWith('.xlsx') ? new fflate.ZipPassThrough(name) : new fflate.ZipDeflate(name, {level: 6});
    zip.add(member);
    for (let at = 0; at < blob.size; at += piece) {
      member.push(new Uint8Array(reader.readAsArrayBuffer(blob.slice(at, at + piece))), false);
    }
    member.push(new Uint8Array(0), true);
  }
  zip.end();
  return {ok: true};
}

function handle(message) {
  const {type, id, file} = message;
  if (type === 'zip') {
    postMessage({type: 'done', id, outcome: zipOutputs(id, message.entries)});
    return;
  }
  const path = pathOf(id, file);
  if (type === 'describe') {
    postMessage({type: 'described', id, result: describe(path, file.name, message.encoding)});
    return;
  }
  const o = message.options;
  let outcome;
  try {
    if (o.format === 'sqlite') {
      outcome = exportSqlite(id, path, file.name, o);
    } else if (o.format === 'xlsx') {
      outcome = exportXlsx(id, path, file.name, o);
    } else {
      outcome = exportText(id, path, file.name, o);
    }
  } finally {
    outputSink = null;
  }
  // The wasm heap only grows: its size now is the largest this worker needed so far.
  outcome.heap = HEAPU8.length;
  postMessage({type: 'done', id, outcome});
}

// The engine runs the module's code unoptimised at first, and a function is optimised only for
// the calls after it has been busy a while: an export's reading loop, a single call, would run
// unoptimised from start to end. A few exports of a small database while the page is idle make
// the first real one run at full speed; a request that arrives meanwhile goes first.
function warmUp(rounds) {
  const path = '/warm-up.qadb';
  FS.writeFile(path, Uint8Array.from(atob(WARM_UP_DATABASE), (c) => c.charCodeAt(0)));
  const options = {encoding: 'cp437', values: 'stored', header: true, limit: null, salvage: false};
  const started = performance.now();
  const round = (left) => {
    if (left === 0) {
      postMessage({type: 'warm', seconds: (performance.now() - started) / 1000});
      return;
    }
    outputSink = () => {};
    try {
      runExport(path, 'warm-up.qadb', options, 'csv', 'sqlite');
    } finally {
      outputSink = null;
    }
    setTimeout(() => round(left - 1), 0);
  };
  round(rounds);
}

Module.onRuntimeInitialized = () => {
  routeStandardOutput();
  readAhead();
  onmessage = (event) => {
    try {
      handle(event.data);
    } catch (error) {
      postMessage({type: 'failed', id: event.data.id, error: String(error && error.message || error)});
    }
  };
  warmUp(40);
  startSqlite().then(() => postMessage({type: 'ready'}),
                     (error) => postMessage({type: 'failed', id: null, error: String(error)}));
};
