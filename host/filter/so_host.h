// The filter's output (SO) routines as member calls: a host class derives from SoHost<itself> and
// defines the handlers it wants, with these signatures:
//
//   uint32_t OnBreak(uint32_t kind, uint32_t value);  // nonzero asks the filter to stop
//   void OnCellText(const char *text);                // null for an empty field
//   void OnCellTextFirst(const char *chunk, uint32_t length, uint32_t more);
//   void OnCellTextNext(const char *chunk, uint32_t length, uint32_t more);
//   void OnFieldListBegin();
//   void OnFieldListItem(const FieldInfo &field);
//   void OnFieldListEnd();
//   void OnSectionKind(uint32_t kind, uint32_t value1, uint32_t value2);
//   void OnRecordCells(const char *record, uint32_t first, const uint8_t *ends, uint32_t count);
//
// OnRecordCells is the optional routine that takes a whole record at once (SORecordCells); a host
// that defines it still receives the records the filter cannot hand over whole through the others.
//
// Registering hands the filter the host's address as user1 (user2 is 0) and one routine for each
// handler the class defines; the filter's empty routine stays in the other slots. The handlers
// must be public, or the class must befriend SoHost<itself>. Header-only, on the C interface alone,
// so any host can use it, whether it links the filter or loads it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "qafilter.h"

namespace qadb::so {

template <typename Host>
class SoHost {
 public:
  // Registers through a host's own calls: setUser(user1, user2) once, then
  // setRoutine(number, routine) for each handler.
  template <typename SetUser, typename SetRoutine>
  void RegisterRoutines(SetUser setUser, SetRoutine setRoutine) {
    setUser(reinterpret_cast<VwUser>(static_cast<Host *>(this)), VwUser{0});
    if constexpr (Defines(&Host::OnBreak, &SoHost::OnBreak)) setRoutine(SO_BREAK, Routine(&Break));
    if constexpr (Defines(&Host::OnCellText, &SoHost::OnCellText))
      setRoutine(SO_CELL_TEXT, Routine(&CellText));
    if constexpr (Defines(&Host::OnCellTextFirst, &SoHost::OnCellTextFirst))
      setRoutine(SO_CELL_TEXT_FIRST, Routine(&CellTextFirst));
    if constexpr (Defines(&Host::OnCellTextNext, &SoHost::OnCellTextNext))
      setRoutine(SO_CELL_TEXT_NEXT, Routine(&CellTextNext));
    if constexpr (Defines(&Host::OnFieldListBegin, &SoHost::OnFieldListBegin))
      setRoutine(SO_FIELD_LIST_BEGIN, Routine(&FieldListBegin));
    if constexpr (Defines(&Host::OnFieldListItem, &SoHost::OnFieldListItem))
      setRoutine(SO_FIELD_LIST_ITEM, Routine(&FieldListItem));
    if constexpr (Defines(&Host::OnFieldListEnd, &SoHost::OnFieldListEnd))
      setRoutine(SO_FIELD_LIST_END, Routine(&FieldListEnd));
    if constexpr (Defines(&Host::OnSectionKind, &SoHost::OnSectionKind))
      setRoutine(SO_SECTION_KIND, Routine(&SectionKind));
    if constexpr (Defines(&Host::OnRecordCells, &SoHost::OnRecordCells))
      setRoutine(SO_RECORD_CELLS, Routine(&RecordCells));
  }

  // Registers on an instance through the filter's VwSetUser and VwSetSoRtn (the exports of a
  // linked filter, or the routines a loaded one's table gives).
  void RegisterWith(FilterInstance *instance, VwSetUserFn setUser, VwSetSoRtnFn setSoRtn) {
    RegisterRoutines([&](VwUser user1, VwUser user2) { setUser(user1, user2, instance); },
                     [&](int16_t number, VwRoutine routine) { setSoRtn(number, routine, instance); });
  }

 protected:
  // The defaults mark a handler the host does not define; they are never registered.
  uint32_t OnBreak(uint32_t, uint32_t) { return 0; }
  void OnCellText(const char *) {}
  void OnCellTextFirst(const char *, uint32_t, uint32_t) {}
  void OnCellTextNext(const char *, uint32_t, uint32_t) {}
  void OnFieldListBegin() {}
  void OnFieldListItem(const FieldInfo &) {}
  void OnFieldListEnd() {}
  void OnSectionKind(uint32_t, uint32_t, uint32_t) {}
  void OnRecordCells(const char *, uint32_t, const uint8_t *, uint32_t) {}

 private:
  // A handler the host defines is a member of the host's class, not of SoHost.
  template <typename Defined, typename Default>
  static constexpr bool Defines(Defined, Default) {
    return !std::is_same_v<Defined, Default>;
  }

  template <typename F>
  static VwRoutine Routine(F f) {
    return reinterpret_cast<VwRoutine>(f);
  }

  static Host *Of(VwUser user1) { return reinterpret_cast<Host *>(user1); }

  static uint32_t QAFILTER_CDECL Break(uint32_t kind, uint32_t value, VwUser user1, VwUser) {
    return Of(user1)->OnBreak(kind, value);
  }
  static void QAFILTER_CDECL CellText(const char *text, VwUser user1, VwUser) { Of(user1)->OnCellText(text); }
  static void QAFILTER_CDECL CellTextFirst(const char *chunk, uint32_t length, uint32_t more, VwUser user1,
                                           VwUser) {
    Of(user1)->OnCellTextFirst(chunk, length, more);
  }
  static void QAFILTER_CDECL CellTextNext(const char *chunk, uint32_t length, uint32_t more, VwUser user1,
                                          VwUser) {
    Of(user1)->OnCellTextNext(chunk, length, more);
  }
  static void QAFILTER_CDECL FieldListBegin(VwUser user1, VwUser) { Of(user1)->OnFieldListBegin(); }
  static void QAFILTER_CDECL FieldListItem(const FieldInfo *field, VwUser user1, VwUser) {
    Of(user1)->OnFieldListItem(*field);
  }
  static void QAFILTER_CDECL FieldListEnd(VwUser user1, VwUser) { Of(user1)->OnFieldListEnd(); }
  static void QAFILTER_CDECL SectionKind(uint32_t kind, uint32_t value1, uint32_t value2, VwUser user1,
                                         VwUser) {
    Of(user1)->OnSectionKind(kind, value1, value2);
  }
  static void QAFILTER_CDECL RecordCells(const char *record, uint32_t first, const uint8_t *ends,
                                         uint32_t count, VwUser user1, VwUser) {
    Of(user1)->OnRecordCells(record, first, ends, count);
  }
};

}  // namespace qadb::so
