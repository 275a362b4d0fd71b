// The page: the databases a person picks, what each one is, and their outputs. The reading and
// converting happen in a worker (unpacked from this page itself), one job at a time; the page
// keeps each output as a Blob made of the parts the worker sends, and offers it as a download, or
// writes the parts straight into a folder the person picks where the browser lets it.
'use strict';

const EXTENSIONS = {csv: '.csv', tsv: '.tsv', jsonl: '.jsonl', sql: '.sql', sqlite: '.sqlite', xlsx: '.xlsx'};
const HEADER_FORMATS = new Set(['csv', 'tsv', 'xlsx']);
const PREVIEW_RECORDS = 10;
const $ = (id) => document.getElementById(id);

// ---- The worker ------------------------------------------------------------------------------

let workerUrl = null;
let worker = null;
let workerReady = null;
let job = null;  // {resolve, reject, onChunk, onProgress} of the request in progress
let queue = Promise.resolve();

async function unpackWorker() {
  const packed = $('worker-source').textContent.trim();
  const bytes = Uint8Array.from(atob(packed), (c) => c.charCodeAt(0));
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  const source = await new Response(stream).text();
  return URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
}

function startWorker() {
  worker = new Worker(workerUrl);
  workerReady = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const m = event.data;
      if (m.type === 'ready') return resolve();
      if (m.type === 'warm') {
        document.body.dataset.warm = String(m.seconds);  // the code is warmed up (the benchmark waits for it)
        return;
      }
      if (!job) {
        if (m.type === 'failed') reject(new Error(m.error));  // the worker could not start
        return;
      }
      if (m.type === 'chunk') job.onChunk(m.bytes);
      else if (m.type === 'progress') job.onProgress(m);
      else if (m.type === 'failed') failed(new Error(m.error));
      else job.resolve(m.result ?? m.outcome);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const error = new Error(event.message || 'the converter stopped');
      if (job) failed(error);
      else reject(error);
    };
  });
  return workerReady;
}

// A request that failed in the worker leaves its module in no state to go on: a new worker takes
// the requests after it.
function failed(error) {
  const rejected = job;
  worker.terminate();
  startWorker();
  rejected.reject(error);
}

let pending = 0;  // requests asked and not yet answered

// One request to the worker, after the ones before it.
function ask(message, onChunk = () => {}, onProgress = () => {}) {
  const run = () => workerReady.then(() => new Promise((resolve, reject) => {
    job = {resolve, reject, onChunk, onProgress};
    worker.postMessage(message);
  })).finally(() => { job = null; });
  pending++;
  const result = queue.then(run, run).finally(() => {
    pending--;
    updateButtons();
  });
  queue = result.catch(() => {});
  return result;
}

// Cancel: the worker is stopped where it is and a new one started; what it sent is dropped.
let cancelRequested = false;

function cancelWork() {
  cancelRequested = true;
  if (job) failed(new Error('cancelled'));
}

// ---- The databases ---------------------------------------------------------------------------

const databases = [];  // {id, file, card, described, outputs}
let nextId = 1;

function element(tag, properties = {}, children = []) {
  const e = document.createElement(tag);
  Object.assign(e, properties);
  for (const child of children) e.append(child);
  return e;
}

function cellText(value) {
  return value === null ? '' : String(value);
}

function tableOf(caption, headings, rows, isNull = () => false) {
  const table = element('table', {}, [element('caption', {className: 'visually-hidden', textContent: caption})]);
  const head = table.createTHead().insertRow();
  for (const h of headings) head.append(element('th', {scope: 'col', textContent: h}));
  const body = table.createTBody();
  for (const row of rows) {
    const tr = body.insertRow();
    row.forEach((value, i) => {
      const td = tr.insertCell();
      td.textContent = cellText(value);
      if (isNull(value, i)) td.className = 'null';
    });
  }
  // A region that may scroll sideways, which the keyboard can reach and scroll too.
  const region = element('div', {className: 'table-wrap', tabIndex: 0}, [table]);
  region.setAttribute('role', 'region');
  region.setAttribute('aria-label', caption);
  return region;
}

function newCard(entry) {
  const card = element('li', {className: 'database'});
  card.dataset.name = entry.file.name;
  card.dataset.state = 'reading';
  const heading = element('h3', {id: `db-${entry.id}`, textContent: entry.file.name});
  card.setAttribute('aria-labelledby', heading.id);
  entry.parts = {
    status: element('p', {textContent: 'Reading…'}),
    details: element('div'),
    messages: element('div', {className: 'messages'}),
    downloads: element('p', {className: 'downloads'}),
  };
  card.append(heading, entry.parts.status, entry.parts.details, entry.parts.messages, entry.parts.downloads);
  $('databases').append(card);
  $('empty-list').hidden = true;
  return card;
}

// The library's errors in the page's words: the file, then what went wrong, naming the page's own
// choices where one would help.
function sentence(error) {
  let words = error.detail;
  if (error.kind === 'damaged') words = `damaged: ${error.detail} (tick "salvage" to write its whole records)`;
  else if (error.kind === 'chain-ends-early') words = `damaged: ${error.detail} (tick "salvage" to write the records the chain reaches)`;
  else if (error.kind === 'cut-short') words = `damaged: ${error.detail}`;
  return error.path ? `${error.path}: ${words}` : words;
}

// A message beside its database; announced (an alert) when it answers what the person just did,
// not for each of the many files a folder may bring.
function showMessage(entry, text, className = 'message', announce = false) {
  const message = element('p', {className, textContent: text});
  if (announce) message.setAttribute('role', 'alert');
  entry.parts.messages.append(message);
}

async function previewRows(entry, values) {
  const options = {...currentOptions(), format: 'jsonl', values, limit: PREVIEW_RECORDS, salvage: true,
                   header: true, bom: false, names: 'as-is', offset: 0, columns: '',
                   encoding: encodingForText()};
  const parts = [];
  await ask({type: 'export', id: entry.id, file: entry.file, options}, (bytes) => parts.push(bytes));
  const text = await new Blob(parts).text();
  return text.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
}

// JSON Lines need UTF-8: the preview reads the letters as cp437 when the bytes as stored are chosen.
function encodingForText() {
  const encoding = $('encoding').value;
  return encoding === 'raw' ? 'cp437' : encoding;
}

async function showPreview(entry, where, values) {
  const columns = entry.described.fields.map((f) => f.column);
  const records = await previewRows(entry, values);
  const rows = records.map((r) => columns.map((c) => (c in r ? r[c] : null)));
  where.replaceChildren(tableOf(`First records of ${entry.file.name}`, columns, rows, (v) => v === null));
}

function showDescribed(entry) {
  const d = entry.described;
  const card = entry.card;
  if (!d.ok) {
    card.dataset.state = d.error.kind;
    entry.parts.status.replaceChildren(element('span', {className: 'problem',
      textContent: d.error.kind === 'not-a-database' ? 'Not a database: skipped' : 'Cannot be read'}));
    showMessage(entry, sentence(d.error));
    return;
  }
  card.dataset.state = d.whole ? 'whole' : 'damaged';
  const wholeText = d.whole ? element('span', {className: 'whole', textContent: 'yes'})
                            : element('span', {className: 'problem', textContent: 'no, damaged'});
  const letters = d.encoding + (d.encodingUnclear ? ' (no code page reads the text clearly best)'
                                                  : d.asked === 'auto' ? ' (found from the text)' : '');
  const facts = [['Format', d.format], ['Layout', d.layout], ['Letters', letters], ['Fields', String(d.fields.length)],
                 ['Records', d.records.toLocaleString('en')], ['Size', `${d.size.toLocaleString('en')} bytes`],
                 ['Whole', wholeText]];
  const list = element('dl');
  for (const [term, value] of facts) list.append(element('dt', {textContent: term}), element('dd', {}, [value]));
  entry.parts.status.textContent = '';
  for (const damage of d.damage) showMessage(entry, `Damaged: ${damage}`);
  const fields = tableOf(`Fields of ${entry.file.name}`, ['#', 'name', 'column', 'type', 'display'],
                         d.fields.map((f) => [f.position, f.name, f.column, f.type, f.display]));
  const fieldBox = element('details', {}, [element('summary', {textContent: 'Fields and their types'}), fields]);
  const previewWhere = element('div');
  const toggle = element('input', {type: 'checkbox', id: `display-${entry.id}`});
  const toggleLabel = element('label', {htmlFor: toggle.id}, [toggle, ' show the display text']);
  toggle.addEventListener('change', () => {
    showPreview(entry, previewWhere, toggle.checked ? 'display' : 'stored').catch(() => {});
  });
  const previewBox = element('details', {open: true}, [
    element('summary', {textContent: `The first records (up to ${PREVIEW_RECORDS})`}), toggleLabel, previewWhere]);
  entry.parts.details.replaceChildren(list, fieldBox, previewBox);
  if (d.fields.length > 0 && d.records > 0) showPreview(entry, previewWhere, 'stored').catch(() => {});
}

// What the database is, read in the code page chosen now (the names and the preview's text).
function describeEntry(entry) {
  const asked = encodingForText();
  return ask({type: 'describe', id: entry.id, file: entry.file, encoding: asked})
      .then((described) => {
        entry.described = {...described, asked};
      })
      .catch((error) => {
        entry.described = {ok: false, error: {kind: 'failed', path: entry.file.name, detail: error.message}};
      })
      .finally(() => {
        entry.parts.messages.replaceChildren();
        showDescribed(entry);
        updateButtons();
      });
}

async function addFiles(files) {
  const skipped = [];
  for (const file of files) {
    if (file.size === 0) {
      skipped.push(file.name);
      continue;
    }
    const entry = {id: nextId++, file, outputs: []};
    entry.card = newCard(entry);
    databases.push(entry);
    describeEntry(entry);
  }
  $('skipped').textContent = skipped.length ? `Skipped (empty): ${skipped.join(', ')}` : '';
  updateButtons();
}

// ---- Converting ------------------------------------------------------------------------------

function currentOptions() {
  const limitText = $('limit').value.trim();
  const format = $('format').value;
  return {
    format,
    dialect: $('dialect').value,
    encoding: $('encoding').value,
    values: document.querySelector('input[name=values]:checked').value,
    header: $('header').checked || !HEADER_FORMATS.has(format),
    bom: $('bom').checked,
    salvage: $('salvage').checked,
    emptyText: $('empty-text').checked ? 'empty' : 'null',
    names: $('names').value,
    ifExists: $('if-exists').value,
    delimiter: $('delimiter').value,
    quote: $('quote').value,
    nullText: $('null-text').value === '' ? null : $('null-text').value,
    crlf: $('crlf').checked,
    offset: Math.max(0, Math.floor(Number($('offset').value.trim() || 0))),
    columns: $('columns').value.trim(),
    limit: limitText === '' ? null : Math.max(0, Math.floor(Number(limitText))),
  };
}

function convertible() {
  return databases.filter((e) => e.described && e.described.ok);
}

let busy = false;

function updateButtons() {
  const ready = convertible().length > 0;
  const format = $('format').value;
  $('convert-all').disabled = busy || !ready;
  $('convert-to-folder').disabled = busy || !ready;
  $('zip-all').disabled = busy || !databases.some((e) => e.outputs.length > 0);
  $('cancel').disabled = !busy;
  $('dialect-choice').hidden = format !== 'sql';
  $('header').disabled = !HEADER_FORMATS.has(format);
  $('bom').disabled = format !== 'csv';
  $('csv-choices').hidden = format !== 'csv';
  $('names-choice').hidden = format !== 'sql' && format !== 'jsonl';
  $('if-exists-choice').hidden = format !== 'sql';
  $('columns-choice').hidden = format === 'sqlite' || format === 'xlsx';
  document.body.dataset.state = busy ? 'busy' : (pending > 0 ? 'reading' : 'idle');
}

function outputName(entry, options, taken) {
  const base = entry.described.table;
  let name = base + EXTENSIONS[options.format];
  for (let n = 2; taken.has(name.toLowerCase()); n++) name = `${base}-${n}${EXTENSIONS[options.format]}`;
  taken.add(name.toLowerCase());
  return name;
}

// An output as the worker sends it: the parts are made into a Blob every few megabytes, which the
// browser may keep on disk, so a large output does not stay in the page's memory.
class GrowingBlob {
  constructor() {
    this.done = new Blob([]);
    this.parts = [];
    this.held = 0;
  }
  add(bytes) {
    this.parts.push(bytes);
    this.held += bytes.length;
    if (this.held >= (16 << 20)) this.fold();
  }
  fold() {
    this.done = new Blob([this.done, ...this.parts]);
    this.parts = [];
    this.held = 0;
  }
  blob() {
    this.fold();
    return this.done;
  }
}

// An output written straight into the folder the person picked (where the browser has the File
// System Access API): each part goes to disk as it comes, so the page keeps no copy. A failed or
// cancelled output leaves no file.
class FolderOutput {
  static async open(folder, name) {
    const handle = await folder.getFileHandle(name, {create: true});
    return new FolderOutput(folder, name, await handle.createWritable());
  }
  constructor(folder, name, writable) {
    Object.assign(this, {folder, name, writable, size: 0, writing: Promise.resolve()});
  }
  add(bytes) {
    this.size += bytes.length;
    this.writing = this.writing.then(() => this.writable.write(bytes));
  }
  async finish() {
    await this.writing;
    await this.writable.close();
  }
  async discard() {
    await this.writing.catch(() => {});
    await this.writable.abort().catch(() => {});
    await this.folder.removeEntry(this.name).catch(() => {});
  }
}

// The folder to write the outputs into, as the person picks it; null when they do not.
async function pickFolder() {
  try {
    return await window.showDirectoryPicker({id: 'qadb-outputs', mode: 'readwrite'});
  } catch (error) {
    if (error.name === 'AbortError') return null;
    throw error;
  }
}

function setProgress(done, total, text) {
  $('progress').max = Math.max(total, 1);
  $('progress').value = done;
  $('progress-text').textContent = text;
}

// folder: a directory handle the outputs go straight into (each under a name the folder does not
// hold yet); else each output is kept as a Blob and offered as a download.
async function convertAll(folder = null) {
  const options = currentOptions();
  const entries = convertible();
  busy = true;
  updateButtons();
  $('progress-area').hidden = false;
  const taken = new Set();
  if (folder) {
    for await (const name of folder.keys()) taken.add(name.toLowerCase());
  }
  const recordsOf = (e) => {
    const left = Math.max(0, e.described.records - options.offset);
    return options.limit === null ? left : Math.min(options.limit, left);
  };
  const totalRecords = entries.reduce((sum, e) => sum + recordsOf(e), 0);
  let doneRecords = 0;
  const started = performance.now();
  let cancelled = false;
  cancelRequested = false;
  for (const entry of entries) {
    if (entry.url) URL.revokeObjectURL(entry.url);  // the output before, which this one replaces
    entry.url = null;
    entry.outputs = [];
    entry.parts.downloads.replaceChildren();
    entry.parts.messages.replaceChildren();
    entry.card.dataset.output = 'converting';
  }
  for (const entry of entries) {
    cancelled = cancelled || cancelRequested;
    if (cancelled) {
      entry.card.dataset.output = 'cancelled';
      continue;
    }
    const name = outputName(entry, options, taken);
    let output = null;
    const records = recordsOf(entry);
    const show = (rows) => {
      const seconds = (performance.now() - started) / 1000;
      const sofar = doneRecords + rows;
      const rate = seconds > 0 ? Math.round(sofar / seconds) : 0;
      setProgress(sofar, totalRecords, `${entry.file.name}: ${sofar.toLocaleString('en')} of ` +
                  `${totalRecords.toLocaleString('en')} records, ${rate.toLocaleString('en')} records/s`);
    };
    try {
      output = folder ? await FolderOutput.open(folder, name) : new GrowingBlob();
      const outcome = await ask({type: 'export', id: entry.id, file: entry.file, options: {...options, records}},
                                (bytes) => output.add(bytes), (m) => show(m.rows));
      for (const line of [...outcome.damage, ...outcome.warnings]) showMessage(entry, line, 'warning');
      if (!outcome.ok) {
        if (folder) await output.discard();
        entry.card.dataset.output = 'failed';
        showMessage(entry, sentence(outcome.error), 'message', true);
      } else if (folder) {
        await output.finish();
        document.body.dataset.heap = String(outcome.heap);
        entry.card.dataset.output = 'done';
        entry.parts.downloads.replaceChildren(element('span', {
          textContent: `Saved ${name} in the folder ${folder.name}: ${outcome.rows.toLocaleString('en')} records, ` +
                       `${output.size.toLocaleString('en')} bytes`}));
      } else {
        const blob = output.blob();
        document.body.dataset.heap = String(outcome.heap);
        entry.outputs = [{name, blob}];
        entry.card.dataset.output = 'done';
        entry.url = URL.createObjectURL(blob);
        const link = element('a', {href: entry.url, download: name, textContent: `Download ${name}`});
        link.className = 'download';
        entry.parts.downloads.replaceChildren(link,
          element('span', {textContent: `${outcome.rows.toLocaleString('en')} records, ` +
                                        `${blob.size.toLocaleString('en')} bytes`}));
      }
    } catch (error) {
      if (folder && output) await output.discard();
      if (error.message === 'cancelled') {
        cancelled = true;
        entry.card.dataset.output = 'cancelled';
        showMessage(entry, 'Cancelled: nothing was written.', 'warning');
      } else {
        entry.card.dataset.output = 'failed';
        showMessage(entry, `${entry.file.name}: ${error.message}`, 'message', true);
      }
    }
    doneRecords += records;
  }
  const seconds = (performance.now() - started) / 1000;
  setProgress(cancelled ? 0 : totalRecords, totalRecords, cancelled ? 'Cancelled.' :
              `Done: ${totalRecords.toLocaleString('en')} records in ${seconds.toFixed(2)} s.`);
  document.body.dataset.seconds = String(seconds);
  busy = false;
  updateButtons();
}

async function zipAll() {
  const entries = databases.filter((e) => e.outputs.length > 0).flatMap((e) => e.outputs);
  busy = true;
  updateButtons();
  try {
    const zip = new GrowingBlob();
    await ask({type: 'zip', id: 0, entries}, (bytes) => zip.add(bytes));
    const url = URL.createObjectURL(zip.blob());
    const link = element('a', {href: url, download: 'qadb-outputs.zip'});
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);  // once the download has taken it
  } catch (error) {
    $('progress-text').textContent = error.message === 'cancelled' ? 'Cancelled: no zip was made.'
                                                                  : `The zip could not be made: ${error.message}`;
  } finally {
    busy = false;
    updateButtons();
  }
}

// ---- Wiring ----------------------------------------------------------------------------------

async function filesOfDrop(items) {
  const files = [];
  const walk = async (entry) => {
    if (entry.isFile) {
      files.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) await walk(child);
      }
    }
  };
  for (const entry of items.map((item) => item.webkitGetAsEntry()).filter(Boolean)) await walk(entry);
  return files;
}

function wire() {
  $('files').addEventListener('change', (e) => { addFiles([...e.target.files]); e.target.value = ''; });
  $('folder').addEventListener('change', (e) => { addFiles([...e.target.files]); e.target.value = ''; });
  const zone = $('drop-zone');
  zone.addEventListener('dragover', (e) => { e.preventDefault(); zone.classList.add('over'); });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', async (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    addFiles(await filesOfDrop([...e.dataTransfer.items]));
  });
  $('convert-all').addEventListener('click', () => convertAll());
  // Straight to disk where the browser can: the outputs need not fit in its memory or its Blobs.
  if ('showDirectoryPicker' in window) {
    $('convert-to-folder').hidden = false;
    $('convert-to-folder').addEventListener('click', async () => {
      let folder = null;
      try {
        folder = await pickFolder();
      } catch (error) {
        $('progress-text').textContent = `The folder cannot be written: ${error.message}`;
      }
      if (folder) await convertAll(folder);
    });
  }
  $('zip-all').addEventListener('click', zipAll);
  $('cancel').addEventListener('click', cancelWork);
  $('format').addEventListener('change', updateButtons);
  // Another code page: the names and the previews are read again in it.
  let readIn = encodingForText();
  $('encoding').addEventListener('change', () => {
    if (busy || encodingForText() === readIn) return;
    readIn = encodingForText();
    for (const entry of databases) describeEntry(entry);
  });
  updateButtons();
}

(async () => {
  wire();
  document.body.dataset.state = 'starting';
  workerUrl = await unpackWorker();
  await startWorker();
  updateButtons();
})().catch((error) => {
  $('skipped').textContent = `The converter could not start: ${error.message}`;
  document.body.dataset.state = 'broken';
});
