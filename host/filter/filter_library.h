// Loading the filter library and driving one database through its routine table, as a host does:
// the exports come from VwGetRtns (table version 30), the sizes the filter reports are checked
// against the header, and one FilterSession owns one instance and its stream.
// Portable: builds for Linux and for 32-bit Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/table/error.h"
#include "qafilter.h"

namespace qadb::host {

// The routine table version this host asks for.
inline constexpr uint16_t kRoutineTableVersion = 30;
// VwGetInfo item 2: the size of the instance's private part, before its SO routine table.
inline constexpr uint16_t kInstancePrivateSize = 2200;

// The entry points, taken from the filter's routine table.
struct FilterRoutines {
  VwStreamOpenFn streamOpen = nullptr;
  VwStreamSectionFn streamSection = nullptr;
  VwStreamReadFn streamRead = nullptr;
  VwStreamTellFn streamTell = nullptr;
  VwStreamSeekFn streamSeek = nullptr;
  VwGetInfoFn getInfo = nullptr;
  VwGetDataFn getData = nullptr;
  VwSetDataFn setData = nullptr;
  VwLocalUpFn localUp = nullptr;
  VwLocalDownFn localDown = nullptr;
  VwAllocProcFn allocProc = nullptr;
  VwFreeProcFn freeProc = nullptr;
  VwSetUserFn setUser = nullptr;
  VwSetSoRtnFn setSoRtn = nullptr;
  VwStreamReadRecordFn streamReadRecord = nullptr;
};

// The filter's build date and time (VwGetInfo items 8 and 9).
struct FilterBuild {
  std::string date;
  std::string time;
};

class FilterLibrary {
 public:
  // Loads the library at path and checks it; on failure returns null and sets *error (kFilter,
  // the reason in one line).
  static std::unique_ptr<FilterLibrary> Load(const std::string &path, Error *error);
  // The filter linked into the program (the browser page's build, which loads no library): its
  // VwGetRtns, checked as Load checks a loaded one; path names it in messages.
  static std::unique_ptr<FilterLibrary> Linked(VwGetRtnsFn getRtns, const std::string &path, Error *error);
  ~FilterLibrary();
  FilterLibrary(const FilterLibrary &) = delete;
  FilterLibrary &operator=(const FilterLibrary &) = delete;

  const FilterRoutines &routines() const { return routines_; }
  const std::string &path() const { return path_; }
  FilterBuild Build() const;

 private:
  FilterLibrary() = default;
  // Load, with the reason of a failure in words.
  static std::unique_ptr<FilterLibrary> LoadChecked(const std::string &path, std::string *error);
  // Takes the entry points from the routine table and checks the sizes the filter reports.
  bool TakeRoutines(VwGetRtnsFn getRtns, std::string *error);
  void *handle_ = nullptr;
  std::string path_;
  FilterRoutines routines_;
};

// Where the filter is looked for when neither --filter nor QADB_FILTER names it: beside the
// running executable.
std::string FilterPathBesideExecutable();
// The filter qadb loads by default: the one beside the executable (a build folder), else, for an
// installed qadb, the one in the library folder relative to the executable's.
std::string DefaultFilterPath();
// The filter's file name on this platform.
const char *FilterFileName();
// --filter wins, then the QADB_FILTER environment variable, then DefaultFilterPath().
std::string ChooseFilterPath(const std::string &fromOption);

// Sets the filter's stream buffer size (host option 112) for every stream created after the call.
bool SetStreamBufferKib(uint32_t kib);
// The buffer every front end asks for: the filter's own default (2 KiB) costs one read() per 2 KiB
// of input, and a scan makes few, large reads.
inline constexpr uint32_t kStreamBufferKib = 64;

// One instance of the filter over one HostIo, from allocation to release.
class FilterSession {
 public:
  enum class Status { kOk, kNoInstance, kNoStream };

  FilterSession(const FilterRoutines &routines, HostIo *io);
  ~FilterSession();
  FilterSession(const FilterSession &) = delete;
  FilterSession &operator=(const FilterSession &) = delete;

  // VwAllocProc, then VwLocalUp; SO routines may be registered once this returned kOk.
  Status Start();
  void SetRoutine(int16_t number, VwRoutine routine);
  void SetUser(VwUser user1, VwUser user2);
  // VW_OPEN_OK, or VW_OPEN_NOT_A_DATABASE.
  uint32_t Open(FilterInfo *info);
  void Section();
  void Read();
  // VwGetData and VwSetData: the reading position, to save or to set (a record to read from).
  StreamSaveData GetData() const;
  void SetData(const StreamSaveData &data);

 private:
  const FilterRoutines &routines_;
  HostIo *io_;
  FilterInstance *instance_ = nullptr;
  BufferedStream *stream_ = nullptr;
};

}  // namespace qadb::host
