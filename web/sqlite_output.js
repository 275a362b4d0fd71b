// SQLite outputs in the worker: the export's SQL for SQLite (the same CREATE TABLE and values the
// tool's SQLite writer makes) run statement by statement in sql.js, then the table describing the
// fields as the tool writes it, and the database file handed to the page whole.
'use strict';

let sqlite = null;  // sql.js, started on the first SQLite output

function startSqlite() {
  if (sqlite) return Promise.resolve(sqlite);
  const wasmBinary = Uint8Array.from(atob(SQLITE_WASM_BASE64), (c) => c.charCodeAt(0));
  return initSqlJs({wasmBinary}).then((module) => (sqlite = module));
}

// Cuts the SQL text at the end of each complete statement: a ';' outside quoted strings and names.
class StatementSplitter {
  constructor(run) {
    this.run = run;
    this.pending = [];
    this.quote = 0;  // the quote character that is open, or 0
    this.decoder = new TextDecoder();
  }
  push(bytes) {
    let last = -1;
    for (let i = 0; i < bytes.length; i++) {
      const c = bytes[i];
      if (this.quote !== 0) {
        if (c === this.quote) this.quote = 0;
      } else if (c === 0x27 || c === 0x22) {
        this.quote = c;
      } else if (c === 0x3B) {
        last = i;
      }
    }
    if (last < 0) {
      this.pending.push(bytes.slice());
      return;
    }
    this.pending.push(bytes.subarray(0, last + 1));
    this.flush();
    this.pending.push(bytes.slice(last + 1));
  }
  flush() {
    const text = this.pending.map((p) => this.decoder.decode(p, {stream: true})).join('');
    this.pending = [];
    if (text.trim() !== '') this.run(text);
  }
}

const FIELDS_TABLE = 'qadb_fields';

function describeFields(db, table, fields) {
  db.run(`CREATE TABLE "${FIELDS_TABLE}" (table_name TEXT, position INTEGER, column_name TEXT, ` +
         'field_name TEXT, type TEXT, display TEXT, alignment INTEGER)');
  const insert = db.prepare(`INSERT INTO "${FIELDS_TABLE}" VALUES (?, ?, ?, ?, ?, ?, ?)`);
  for (const f of fields) insert.run([table, f.position, f.sqliteColumn, f.name, f.type, f.display, f.alignment]);
  insert.free();
}

function exportSqlite(id, path, name, o) {
  const described = describe(path, name, o.encoding);
  if (!described.ok) return failure(described.error);
  if (described.sqliteTable.toLowerCase() === FIELDS_TABLE) {
    return failure({kind: 'reserved-name', path: name, detail: `the table name ${FIELDS_TABLE} is the one ` +
                    'describing the fields'});
  }
  const db = new sqlite.Database();
  try {
    const splitter = new StatementSplitter((sql) => db.exec(sql));
    outputSink = countingRows(id, o.records, (bytes) => splitter.push(bytes));
    const outcome = runExport(path, name, o, 'sql', 'sqlite');
    if (!outcome.ok) return outcome;
    splitter.flush();
    describeFields(db, described.sqliteTable, described.fields);
    const bytes = db.export();
    sendChunk(id, bytes);
    return outcome;
  } catch (error) {
    return failure({kind: 'write-failed', path: name, detail: `sqlite: ${error.message}`});
  } finally {
    db.close();
  }
}
