#include "recording_host.h"

namespace qadb::testing {
namespace {

RecordingHost *Host(VwUser user1) { return reinterpret_cast<RecordingHost *>(user1); }

void Push(VwUser user1, SoEvent event) { Host(user1)->events.push_back(std::move(event)); }

uint32_t QAFILTER_CDECL OnBreak(uint32_t kind, uint32_t value, VwUser user1, VwUser) {
  SoEvent e;
  e.kind = SoEvent::kBreak;
  e.a = kind;
  e.b = value;
  Push(user1, e);
  RecordingHost *host = Host(user1);
  return host->breakAnswer ? host->breakAnswer(kind, value) : 0;
}

void QAFILTER_CDECL OnCellText(const char *text, VwUser user1, VwUser) {
  SoEvent e;
  e.kind = SoEvent::kCellText;
  e.null = text == nullptr;
  if (text != nullptr) e.text = text;
  Push(user1, e);
}

void Chunk(SoEvent::Kind kind, const char *chunk, uint32_t length, uint32_t more, VwUser user1) {
  SoEvent e;
  e.kind = kind;
  e.text.assign(chunk, length);
  e.a = length;
  e.b = more;
  Push(user1, e);
}

void QAFILTER_CDECL OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more, VwUser user1, VwUser) {
  Chunk(SoEvent::kCellTextFirst, chunk, length, more, user1);
}

void QAFILTER_CDECL OnCellTextNext(const char *chunk, uint32_t length, uint32_t more, VwUser user1, VwUser) {
  Chunk(SoEvent::kCellTextNext, chunk, length, more, user1);
}

void QAFILTER_CDECL OnFieldListBegin(VwUser user1, VwUser) { SoEvent e;
  e.kind = SoEvent::kFieldListBegin;
  Push(user1, e); }
void QAFILTER_CDECL OnFieldListEnd(VwUser user1, VwUser) { SoEvent e;
  e.kind = SoEvent::kFieldListEnd;
  Push(user1, e); }

void QAFILTER_CDECL OnFieldListItem(const FieldInfo *field, VwUser user1, VwUser) {
  SoEvent e;
  e.kind = SoEvent::kFieldListItem;
  e.field = *field;
  Push(user1, e);
}

void QAFILTER_CDECL OnSectionKind(uint32_t a, uint32_t b, uint32_t c, VwUser user1, VwUser) {
  SoEvent e;
  e.kind = SoEvent::kSectionKind;
  e.a = a;
  e.b = b;
  e.c = c;
  Push(user1, e);
}

template <typename F>
VwRoutine Routine(F f) {
  return reinterpret_cast<VwRoutine>(f);
}

}  // namespace

void RecordingHost::Register(FilterInstance *instance) {
  VwSetUser(reinterpret_cast<VwUser>(this), 0, instance);
  VwSetSoRtn(SO_BREAK, Routine(&OnBreak), instance);
  VwSetSoRtn(SO_CELL_TEXT, Routine(&OnCellText), instance);
  VwSetSoRtn(SO_CELL_TEXT_FIRST, Routine(&OnCellTextFirst), instance);
  VwSetSoRtn(SO_CELL_TEXT_NEXT, Routine(&OnCellTextNext), instance);
  VwSetSoRtn(SO_FIELD_LIST_BEGIN, Routine(&OnFieldListBegin), instance);
  VwSetSoRtn(SO_FIELD_LIST_ITEM, Routine(&OnFieldListItem), instance);
  VwSetSoRtn(SO_FIELD_LIST_END, Routine(&OnFieldListEnd), instance);
  VwSetSoRtn(SO_SECTION_KIND, Routine(&OnSectionKind), instance);
}

std::vector<FieldInfo> RecordingHost::Fields() const {
  std::vector<FieldInfo> fields;
  for (const SoEvent &e : events) {
    if (e.kind == SoEvent::kFieldListItem) fields.push_back(e.field);
  }
  return fields;
}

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
        if (!row.empty()) row.back() += e.text;
        break;
      case SoEvent::kBreak:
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

FilterSession::FilterSession(std::vector<uint8_t> bytes, MemoryIoOptions options) : io(std::move(bytes), options) {
  instance = VwAllocProc();
  VwLocalUp(io.io(), &stream, instance);
  host.Register(instance);
}

FilterSession::~FilterSession() {
  HostIo *back = nullptr;
  VwLocalDown(stream, &back);
  VwFreeProc(instance);
}

uint32_t FilterSession::Open() { return VwStreamOpen(stream, 0, 0, &info, instance); }
uint32_t FilterSession::Section() { return VwStreamSection(stream, instance); }
uint32_t FilterSession::Read() { return VwStreamRead(stream, instance); }
uint32_t FilterSession::ReadRecord(uint32_t blockPos) { return VwStreamReadRecord(stream, blockPos, instance); }

}  // namespace qadb::testing
