/*
 * Records the filter's SO calls as events in call order and rebuilds fields, rows and breaks from
 * that list afterwards. The rebuilding methods read only events, so they also work on a list
 * copied in from another session. FilterSession joins such a host to a MemoryIo, an instance and a
 * stream, for tests that make the entry calls one at a time.
 */
#include "recording_host.h"

namespace qadb::testing {

// The break is recorded before breakAnswer runs, so the callback already finds it in events.
uint32_t RecordingHost::OnBreak(uint32_t kind, uint32_t value) {
  SoEvent e;
  e.kind = SoEvent::kBreak;
  e.a = kind;
  e.b = value;
  events.push_back(std::move(e));
  return breakAnswer ? breakAnswer(kind, value) : 0;
}

void RecordingHost::OnCellText(const char *text) {
  SoEvent e;
  e.kind = SoEvent::kCellText;
  // A null pointer is flagged apart from an empty text, and must not reach the string assignment.
  e.null = text == nullptr;
  if (text != nullptr) e.text = text;
  events.push_back(std::move(e));
}

// Copies by length, so the chunk needs no terminator and zero bytes inside it are kept.
void RecordingHost::Chunk(SoEvent::Kind kind, const char *chunk, uint32_t length, uint32_t more) {
  SoEvent e;
  e.kind = kind;
  e.text.assign(chunk, length);
  e.a = length;
  e.b = more;
  events.push_back(std::move(e));
}

void RecordingHost::OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more) {
  Chunk(SoEvent::kCellTextFirst, chunk, length, more);
}

void RecordingHost::OnCellTextNext(const char *chunk, uint32_t length, uint32_t more) {
  Chunk(SoEvent::kCellTextNext, chunk, length, more);
}

void RecordingHost::OnFieldListBegin() {
  SoEvent e;
  e.kind = SoEvent::kFieldListBegin;
  events.push_back(std::move(e));
}

void RecordingHost::OnFieldListEnd() {
  SoEvent e;
  e.kind = SoEvent::kFieldListEnd;
  events.push_back(std::move(e));
}

void RecordingHost::OnFieldListItem(const FieldInfo &field) {
  SoEvent e;
  e.kind = SoEvent::kFieldListItem;
  e.field = field;
  events.push_back(std::move(e));
}

void RecordingHost::OnSectionKind(uint32_t a, uint32_t b, uint32_t c) {
  SoEvent e;
  e.kind = SoEvent::kSectionKind;
  e.a = a;
  e.b = b;
  e.c = c;
  events.push_back(std::move(e));
}

// Each cell starts where the one before it ended. With first 10 and ends 15 and 18, the cells are
// bytes 10 to 14 and 15 to 17. The ends must not fall below the running start, since the unsigned
// length would wrap. An equal end gives an empty cell.
void RecordingHost::OnRecordCells(const char *record, uint32_t first, const uint8_t *ends, uint32_t count) {
  SoEvent e;
  e.kind = SoEvent::kRecordCells;
  uint32_t start = first;
  for (uint32_t k = 0; k < count; ++k) {
    // Ends are byte pairs, low byte first: 0x2C, 0x01 is 44 + 256 = 300.
    uint32_t end = ends[2 * k] + ends[2 * k + 1] * 256u;
    e.cells.emplace_back(record + start, end - start);
    start = end;
  }
  events.push_back(std::move(e));
}

void RecordingHost::Register(FilterInstance *instance) {
  RegisterWith(instance, &VwSetUser, &VwSetSoRtn);
  // Comes after RegisterWith so that the null is the last setting for this routine. The flag is
  // read only here, so a later change has no effect until Register runs again.
  if (!takesWholeRecords) VwSetSoRtn(SO_RECORD_CELLS, nullptr, instance);
}

std::vector<FieldInfo> RecordingHost::Fields() const {
  std::vector<FieldInfo> fields;
  for (const SoEvent &e : events) {
    if (e.kind == SoEvent::kFieldListItem) fields.push_back(e.field);
  }
  return fields;
}

// Cells gather in row until a record break closes it: text "a", first chunk "b", next chunk "c"
// and a break give {"a", "bc"}. Cells with no record break after them are left out, and a break
// without cells gives an empty row.
std::vector<std::vector<std::string>> RecordingHost::Rows() const {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  for (const SoEvent &e : events) {
    switch (e.kind) {
      case SoEvent::kCellText:
        row.push_back(e.null ? "<null>" : e.text);
        break;
      case SoEvent::kCellTextFirst:
        row.push_back(e.text);
        break;
      case SoEvent::kCellTextNext:
        // A next chunk with no cell before it in the row is dropped, as back() needs an element.
        if (!row.empty()) row.back() += e.text;
        break;
      case SoEvent::kRecordCells:
        row.insert(row.end(), e.cells.begin(), e.cells.end());
        break;
      case SoEvent::kBreak:
        // The end-of-data break adds no row.
        if (e.a == SO_BREAK_RECORD) {
          rows.push_back(row);
          row.clear();
        }
        break;
      default:
        break;
    }
  }
  return rows;
}

std::vector<std::pair<uint32_t, uint32_t>> RecordingHost::Breaks() const {
  std::vector<std::pair<uint32_t, uint32_t>> breaks;
  for (const SoEvent &e : events) {
    if (e.kind == SoEvent::kBreak) breaks.emplace_back(e.a, e.b);
  }
  return breaks;
}

// Leaves the session registered but not opened, so Open comes before Section and Read.
FilterSession::FilterSession(std::vector<uint8_t> bytes, MemoryIoOptions options)
    : io(std::move(bytes), options) {
  instance = VwAllocProc();
  VwLocalUp(io.io(), &stream, instance);
  host.Register(instance);
}

// The stream goes down before its instance is freed. The members host and io are destroyed only
// after this body, so both still exist during these calls.
FilterSession::~FilterSession() {
  HostIo *back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(instance);
}

uint32_t FilterSession::Open() { return VwStreamOpen(stream, 0, 0, &info, instance); }
uint32_t FilterSession::Section() { return VwStreamSection(stream, instance); }
uint32_t FilterSession::Read() { return VwStreamRead(stream, instance); }
uint32_t FilterSession::ReadRecord(uint32_t blockPos) {
  return VwStreamReadRecord(stream, blockPos, instance);
}

}  // namespace qadb::testing
