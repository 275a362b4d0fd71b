// Workbooks in the worker, made as the tool's xlsx writer makes them: the export's JSON Lines read
// record by record, each value a cell of its kind (numbers with the field's number format, dates
// and times as the spreadsheet's serial numbers with the database's date and time formats, text
// as inline strings), the header row frozen, columns as wide as the first 100 records need, a
// further sheet "NAME (2)" and on past a sheet's rows, and a last sheet qadb_fields describing the
// columns. The zip goes to the page in parts as it is made.
'use strict';

const SHEET_ROWS = 1048576;
const CELL_CHARACTERS = 32767;
const SHEET_NAME_CHARACTERS = 31;
const EXACT_DIGITS = 15;
const MEASURED_ROWS = 100;
const KIND = {number: 4, money: 5, date: 6, time: 7};
const FIELDS_SHEET = 'qadb_fields';

function numberFormatOf(field, s) {
  let decimals = field.kind === KIND.money ? s.moneyDecimals : field.decimals;
  if (field.kind === KIND.number && decimals > 7) return 'General';  // as stored
  decimals = Math.min(decimals, 30);
  let number = field.grouped ? '#,##0' : '0';
  if (decimals > 0) number += '.' + '0'.repeat(decimals);
  const before = s.currencyPosition === 1;
  const after = s.currencyPosition === 2;
  if (field.kind !== KIND.money || (!before && !after) || s.symbol === '') return number;
  const space = s.currencySpace === 1 ? ' ' : '';
  const quoted = '"' + (before ? s.symbol + space : space + s.symbol).replaceAll('"', '""') + '"';
  return before ? quoted + number : number + quoted;
}

function dateFormatOf(pattern) {
  let out = '';
  for (let i = 0; i < pattern.length; i++) {
    if (pattern.startsWith('Month', i)) {
      out += 'mmmm';
      i += 4;
    } else if (pattern.startsWith('Mon', i)) {
      out += 'mmm';
      i += 2;
    } else {
      const c = pattern[i];
      out += c >= 'A' && c <= 'Z' ? c.toLowerCase() : c;
    }
  }
  return out;
}

function timeFormatOf(timeFormat, seconds) {
  const s = seconds ? ':ss' : '';
  if (timeFormat === 1) return `h:mm${s} AM/PM`;
  if (timeFormat === 3) return `h\\.mm${s}`;
  return `h:mm${s}`;
}

const codePoints = (text) => Array.from(text);

function sheetName(table) {
  let sheet = codePoints(table.replace(/[:\\/?*[\]]/g, '_')).slice(0, SHEET_NAME_CHARACTERS);
  if (sheet[0] === "'") sheet[0] = '_';
  if (sheet[sheet.length - 1] === "'") sheet[sheet.length - 1] = '_';
  let name = sheet.length ? sheet.join('') : 'records';
  const lower = name.toLowerCase();
  if (lower === FIELDS_SHEET || lower === 'history') {
    name = codePoints(name).slice(0, SHEET_NAME_CHARACTERS - 1).join('') + '_';
  }
  return name;
}

function numberedSheetName(first, n) {
  if (n <= 1) return first;
  const suffix = ` (${n})`;
  return codePoints(first).slice(0, SHEET_NAME_CHARACTERS - suffix.length).join('') + suffix;
}

function columnLetters(index) {
  let letters = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  return letters;
}

function xmlText(text) {
  return text.replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'}[c]))
             .replace(/[\x00-\x08\x0B-\x1F]/g, (c) => `_x${c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}_`);
}

// The number as the spreadsheet file holds it: 16 significant digits.
function sheetNumber(value) {
  return String(Number(value.toPrecision(16)));
}

// Days since the spreadsheet's epoch, with its 29 February 1900.
function dateSerial(year, month, day) {
  const days = (Date.UTC(year, month - 1, day) - Date.UTC(1899, 11, 31)) / 86400000;
  return days > 59 ? days + 1 : days;
}

function significantDigits(text) {
  return text.replace(/[^0-9]/g, '').replace(/^0+/, '').length;
}

class Workbook {
  constructor(id, described, header) {
    this.header = header;
    this.fields = described.fields;
    this.settings = described.settings;
    this.firstSheet = sheetName(described.table);
    this.sheets = [];
    this.cutCells = 0;
    this.droppedNuls = 0;
    this.widths = this.fields.map(() => 0);
    this.measuring = [];  // the first sheet's first rows, held until the widths are known
    this.measured = false;
    this.pending = '';
    this.encoder = new TextEncoder();
    // Styles: 0 the default, then one per number column, the date, a text of several lines
    // (wrapped), a date before 1900 (a text on the side the dates are) and the two times.
    this.styles = [];
    this.styleOf = this.fields.map((f) => (f.kind === KIND.number || f.kind === KIND.money) ?
                                          this.addStyle({format: numberFormatOf(f, this.settings)}) : 0);
    this.dateStyle = this.addStyle({format: dateFormatOf(this.settings.datePattern)});
    this.wrapStyle = this.addStyle({alignment: 'wrapText="1"'});
    this.earlyDateStyle = this.addStyle({alignment: 'horizontal="right"'});
    this.timeStyles = [this.addStyle({format: timeFormatOf(this.settings.timeFormat, false)}),
                       this.addStyle({format: timeFormatOf(this.settings.timeFormat, true)})];
    this.zip = new fflate.Zip((error, bytes) => {
      if (error) throw error;
      sendChunk(id, bytes);
    });
  }

  addStyle(style) {
    this.styles.push(style);
    return this.styles.length;
  }

  file(name, text) {
    const member = new fflate.ZipDeflate(name, {level: 6});
    this.zip.add(member);
    member.push(this.encoder.encode(text), true);
  }

  textCell(ref, text, style = 0) {
    let cut = codePoints(text);
    if (cut.length > CELL_CHARACTERS) {
      this.cutCells++;
      text = cut.slice(0, CELL_CHARACTERS).join('');
    }
    cut = null;
    if (text.includes('\0')) {
      this.droppedNuls++;
      text = text.replaceAll('\0', '');
      if (text === '') return '';  // an empty string is no cell
    }
    text = text.replace(/_[xX][0-9a-fA-F]{4}_/g, (m) => '_x005F' + m);
    // Without the wrap style a spreadsheet shows a text's lines as one, over the cells beside it.
    if (/[\n\r]/.test(text)) style = this.wrapStyle;
    const s = style ? ` s="${style}"` : '';
    return `<c r="${ref}"${s} t="inlineStr"><is><t xml:space="preserve">${xmlText(text)}</t></is></c>`;
  }

  valueCell(ref, column, value, source) {
    const field = this.fields[column];
    if (typeof value === 'number') {
      if (significantDigits(source) > EXACT_DIGITS) return this.textCell(ref, source);
      const style = this.styleOf[column];
      return `<c r="${ref}"${style ? ` s="${style}"` : ''}><v>${sheetNumber(Number(source))}</v></c>`;
    }
    if (field.kind === KIND.date) {
      const m = /^(\d{4})-(\d\d)-(\d\d)$/.exec(value);
      if (m && Number(m[1]) < 1900) return this.textCell(ref, value, this.earlyDateStyle);
      if (m) return `<c r="${ref}" s="${this.dateStyle}"><v>${dateSerial(+m[1], +m[2], +m[3])}</v></c>`;
    } else if (field.kind === KIND.time) {
      const m = /^(\d\d):(\d\d)(?::(\d\d))?$/.exec(value);
      if (m && m[1] !== '24') {
        const seconds = (+m[1] * 3600 + +m[2] * 60 + (m[3] ? +m[3] : 0)) / 86400;
        return `<c r="${ref}" s="${this.timeStyles[m[3] ? 1 : 0]}"><v>${sheetNumber(seconds)}</v></c>`;
      }
    }
    return this.textCell(ref, value);
  }

  measure(column, text) {
    const line = text.split('\n', 1)[0];
    this.widths[column] = Math.max(this.widths[column], Math.min(codePoints(line).length, 100));
  }

  startSheet() {
    if (this.sheet) this.endSheet();
    const name = numberedSheetName(this.firstSheet, this.sheets.length + 1);
    this.sheets.push(name);
    this.sheet = new fflate.ZipDeflate(`xl/worksheets/sheet${this.sheets.length}.xml`, {level: 1});
    this.zip.add(this.sheet);
    this.row = 0;
    if (this.measured) this.write(this.head());
    if (this.header) this.addRow(this.fields.map((f) => f.column), true);
  }

  head() {
    const frozen = this.header ? '<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>' +
                                 '<selection pane="bottomLeft"/>' : '';
    const cols = this.widths.map((w, i) => `<col min="${i + 1}" max="${i + 1}" width="${Math.min(Math.max(w + 2, 6), 60)}" customWidth="1"/>`).join('');
    return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
           `<sheetViews><sheetView workbookViewId="0"${this.sheets.length === 1 ? ' tabSelected="1"' : ''}>${frozen}</sheetView></sheetViews>` +
           '<sheetFormatPr defaultRowHeight="15"/>' + (cols ? `<cols>${cols}</cols>` : '') + '<sheetData>';
  }

  write(text) {
    if (!this.measured) {
      this.measuring.push(text);
      return;
    }
    this.pending += text;
    if (this.pending.length > (1 << 20)) this.flush();
  }

  flush() {
    if (this.pending !== '') this.sheet.push(this.encoder.encode(this.pending), false);
    this.pending = '';
  }

  endMeasuring() {
    if (this.measured) return;
    this.measured = true;
    const held = this.measuring;
    this.measuring = [];
    this.write(this.head());
    for (const text of held) this.write(text);
  }

  addRow(values, isHeader = false, sources = []) {
    if (this.row === SHEET_ROWS) this.startSheet();
    const r = this.row + 1;
    let xml = `<row r="${r}">`;
    values.forEach((value, column) => {
      if (value === null || value === '') return;  // an empty cell is no cell in a sheet
      if (!this.measured) this.measure(column, typeof value === 'number' ? sources[column] : value);
      const ref = columnLetters(column) + r;
      xml += isHeader ? this.textCell(ref, value) : this.valueCell(ref, column, value, sources[column]);
    });
    this.write(xml + '</row>');
    this.row++;
    if (!isHeader && !this.measured && ++this.measuredRows === MEASURED_ROWS) this.endMeasuring();
  }

  endSheet() {
    this.endMeasuring();
    this.write('</sheetData></worksheet>');
    this.flush();
    this.sheet.push(new Uint8Array(0), true);
    this.sheet = null;
  }

  fieldsSheet() {
    const rows = [['position', 'column', 'field', 'type', 'display', 'alignment']]
      .concat(this.fields.map((f) => [f.position, f.column, f.name, f.type, f.display, f.alignment]));
    const xml = rows.map((row, r) => `<row r="${r + 1}">` + row.map((v, c) => {
      const ref = columnLetters(c) + (r + 1);
      if (typeof v === 'number') return `<c r="${ref}"><v>${v}</v></c>`;
      return v === '' ? '' : this.textCell(ref, v);
    }).join('') + '</row>').join('');
    return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">' +
           `<sheetData>${xml}</sheetData></worksheet>`;
  }

  finish() {
    this.endSheet();
    const all = this.sheets.concat([FIELDS_SHEET]);
    this.file(`xl/worksheets/sheet${all.length}.xml`, this.fieldsSheet());
    const main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
    const officeRels = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
    this.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
      '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
      '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
      all.map((_, i) => `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>`).join('') +
      '</Types>');
    this.file('_rels/.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
      '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      `<Relationship Id="rId1" Type="${officeRels}/officeDocument" Target="xl/workbook.xml"/></Relationships>`);
    this.file('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
      '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      all.map((_, i) => `<Relationship Id="rId${i + 1}" Type="${officeRels}/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`).join('') +
      `<Relationship Id="rId${all.length + 1}" Type="${officeRels}/styles" Target="styles.xml"/></Relationships>`);
    this.file('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
      `<workbook xmlns="${main}" xmlns:r="${officeRels}"><bookViews><workbookView/></bookViews><sheets>` +
      all.map((name, i) => `<sheet name="${xmlText(name)}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join('') +
      '</sheets></workbook>');
    const numbered = this.styles.filter((style) => style.format !== undefined);
    const numFmts = numbered.map((style, i) => `<numFmt numFmtId="${164 + i}" formatCode="${xmlText(style.format)}"/>`).join('');
    const xfs = this.styles.map((style) => {
      const id = style.format !== undefined ? 164 + numbered.indexOf(style) : 0;
      const applied = style.format !== undefined ? ' applyNumberFormat="1"' : ' applyAlignment="1"';
      const inside = style.alignment ? `<alignment ${style.alignment}/>` : '';
      return `<xf numFmtId="${id}" fontId="0" fillId="0" borderId="0" xfId="0"${applied}>${inside}</xf>`;
    }).join('');
    this.file('xl/styles.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
      `<styleSheet xmlns="${main}"><numFmts count="${numbered.length}">${numFmts}</numFmts>` +
      '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>' +
      '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
      '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
      '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
      `<cellXfs count="${this.styles.length + 1}"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>${xfs}</cellXfs>` +
      '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>');
    this.zip.end();
  }
}

// Reads the JSON Lines of the export one record at a time, keeping each number's digits as written.
class RecordLines {
  constructor(onRecord) {
    this.onRecord = onRecord;
    this.decoder = new TextDecoder();
    this.rest = '';
  }
  push(bytes) {
    const text = this.rest + this.decoder.decode(bytes, {stream: true});
    const lines = text.split('\n');
    this.rest = lines.pop();
    for (const line of lines) {
      const sources = {};
      const record = JSON.parse(line, function (key, value, context) {
        if (typeof value === 'number' && this !== null && key !== '') sources[key] = context ? context.source : String(value);
        return value;
      });
      this.onRecord(record, sources);
    }
  }
}

function exportXlsx(id, path, name, o) {
  const described = describe(path, name, o.encoding);
  if (!described.ok) return failure(described.error);
  if (described.fields.length > 16384) {
    return failure({kind: 'unsupported', path: name, detail: 'more than 16384 fields do not fit in a sheet'});
  }
  const book = new Workbook(id, described, o.header);
  book.measuredRows = 0;
  book.startSheet();
  const columns = described.fields.map((f) => f.column);
  const lines = new RecordLines((record, sources) => {
    book.addRow(columns.map((c) => (c in record ? record[c] : null)), false, columns.map((c) => sources[c]));
  });
  outputSink = countingRows(id, o.records, (bytes) => lines.push(bytes));
  const outcome = runExport(path, name, o, 'jsonl', 'sqlite');
  if (!outcome.ok) return outcome;
  book.finish();
  const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  if (book.cutCells > 0) {
    outcome.warnings.push(`${name}: ${plural(book.cutCells, 'cell was', 'cells were')} cut to ${CELL_CHARACTERS} ` +
                          'characters, the most a spreadsheet cell holds');
  }
  if (book.droppedNuls > 0) {
    outcome.warnings.push(`${name}: ${plural(book.droppedNuls, 'cell held', 'cells held')} a NUL byte, which a ` +
                          'spreadsheet cell cannot hold; written without it');
  }
  return outcome;
}
