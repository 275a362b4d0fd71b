/*
 * Turns a filter's routine table into typed function pointers, whether the filter is loaded from a
 * file or linked in, and refuses it when a slot is empty or a reported size differs. A
 * FilterSession calls through those pointers for one instance and its stream: Start comes first,
 * because the other calls pass on what it creates. The session keeps a reference to the routines,
 * not a copy, so the library object must outlive its sessions. The path functions settle which
 * file to load before any of this.
 */
#include "host/filter/filter_library.h"

#include <cstdlib>
#include <cstring>

#include "brelix/brelix.h"
#include "host/platform/paths.h"

#ifdef _WIN32
#include <windows.h>

#include "host/platform/windows_text.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace qadb::host {
namespace {

void *OpenLibrary(const std::string &path, std::string *error) {
#ifdef _WIN32
  // The altered search path: brelix.dll is looked for beside the filter first, wherever it is.
  HMODULE module = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) *error = "cannot load: " + WindowsErrorText(GetLastError());
  return reinterpret_cast<void *>(module);
#else
  // RTLD_NOW makes a missing function symbol fail here, with a message, rather than at the first
  // call; RTLD_LOCAL keeps the filter's symbols from resolving those of libraries loaded later.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Reading the message also clears it, so dlerror is called once and its result kept.
    const char *why = dlerror();
    *error = why != nullptr ? why : "cannot load";
  }
  return handle;
#endif
}

void CloseLibrary(void *handle) {
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

VwGetRtnsFn FindGetRtns(void *handle) {
#ifdef _WIN32
  // Through void (*)(void), the one function type a cast from FARPROC may go to without a warning.
  FARPROC found = GetProcAddress(reinterpret_cast<HMODULE>(handle), "VwGetRtns");
  return reinterpret_cast<VwGetRtnsFn>(reinterpret_cast<void (*)(void)>(found));
#else
  return reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
#endif
}

// Fn is deduced from the member that out points to, so the member's declared type decides the
// cast. Nothing checks that the slot really holds a function of that type.
template <typename Fn>
void Take(VwRoutine slot, Fn *out) {
  *out = reinterpret_cast<Fn>(slot);
}

// The parameter is a reference to an array of exactly this many slots, so a table of another
// length does not compile.
FilterRoutines FromTable(const VwRoutine (&table)[VW_ROUTINE_TABLE_SLOTS]) {
  FilterRoutines r;
  Take(table[VW_SLOT_STREAM_OPEN], &r.streamOpen);
  Take(table[VW_SLOT_STREAM_SECTION], &r.streamSection);
  Take(table[VW_SLOT_STREAM_READ], &r.streamRead);
  Take(table[VW_SLOT_STREAM_TELL], &r.streamTell);
  Take(table[VW_SLOT_STREAM_SEEK], &r.streamSeek);
  Take(table[VW_SLOT_GET_INFO], &r.getInfo);
  Take(table[VW_SLOT_GET_DATA], &r.getData);
  Take(table[VW_SLOT_SET_DATA], &r.setData);
  Take(table[VW_SLOT_LOCAL_UP], &r.localUp);
  Take(table[VW_SLOT_LOCAL_DOWN], &r.localDown);
  Take(table[VW_SLOT_ALLOC_PROC], &r.allocProc);
  Take(table[VW_SLOT_FREE_PROC], &r.freeProc);
  Take(table[VW_SLOT_SET_USER], &r.setUser);
  Take(table[VW_SLOT_SET_SO_RTN], &r.setSoRtn);
  Take(table[VW_SLOT_STREAM_READ_RECORD], &r.streamReadRecord);
  return r;
}

bool AllPresent(const FilterRoutines &r) {
  return r.streamOpen && r.streamSection && r.streamRead && r.streamTell && r.streamSeek && r.getInfo &&
         r.getData && r.setData && r.localUp && r.localDown && r.allocProc && r.freeProc && r.setUser &&
         r.setSoRtn && r.streamReadRecord;
}

// Items 1 to 3 are u16 values; anything else than the sizes this host was compiled with means a
// filter built from another header, which must not be driven.
bool CheckSize(VwGetInfoFn getInfo, uint16_t item, uint32_t expected, std::string *error) {
  // Starts at 0, so a filter that refuses the item without writing a value is reported as "is 0".
  uint16_t value = 0;
  if (getInfo(&value, item) != 1 || value != expected) {
    *error = "information item " + std::to_string(item) + " is " + std::to_string(value) + ", expected " +
             std::to_string(expected) + " (built from another header?)";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<FilterLibrary> FilterLibrary::Load(const std::string &path, Error *failure) {
  std::string reason;
  std::unique_ptr<FilterLibrary> library = LoadChecked(path, &reason);
  if (!library) *failure = MakeError(ErrorKind::kFilter, reason);
  return library;
}

std::unique_ptr<FilterLibrary> FilterLibrary::LoadChecked(const std::string &path, std::string *error) {
  // The constructor is private, which rules out make_unique. From here the object owns the handle,
  // so the early returns below also unload the library.
  std::unique_ptr<FilterLibrary> library(new FilterLibrary());
  library->path_ = path;
  library->handle_ = OpenLibrary(path, error);
  if (library->handle_ == nullptr) return nullptr;
  VwGetRtnsFn getRtns = FindGetRtns(library->handle_);
  if (getRtns == nullptr) {
    *error = "not a filter: no VwGetRtns";
    return nullptr;
  }
  if (!library->TakeRoutines(getRtns, error)) return nullptr;
  return library;
}

// handle_ stays null on this path, so the destructor has nothing to unload.
std::unique_ptr<FilterLibrary> FilterLibrary::Linked(VwGetRtnsFn getRtns, const std::string &path,
                                                     Error *failure) {
  std::unique_ptr<FilterLibrary> library(new FilterLibrary());
  library->path_ = path;
  std::string reason;
  if (!library->TakeRoutines(getRtns, &reason)) {
    *failure = MakeError(ErrorKind::kFilter, reason);
    return nullptr;
  }
  return library;
}

bool FilterLibrary::TakeRoutines(VwGetRtnsFn getRtns, std::string *error) {
  // Zeroed first, so a slot the filter does not fill stays null and AllPresent finds it.
  VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {};
  getRtns(table, kRoutineTableVersion);
  routines_ = FromTable(table);
  // Must precede the size checks, which call getInfo through one of these slots.
  if (!AllPresent(routines_)) {
    *error = "the routine table has empty slots";
    return false;
  }
  VwGetInfoFn getInfo = routines_.getInfo;
  // The checks stop at the first mismatch, so the error names that item. The last one depends on
  // the pointer size: the same number of slots takes twice the bytes with 8-byte pointers as with
  // 4-byte ones.
  return CheckSize(getInfo, VW_INFO_SAVE_DATA_SIZE, sizeof(StreamSaveData), error) &&
         CheckSize(getInfo, VW_INFO_PRIVATE_SIZE, kInstancePrivateSize, error) &&
         CheckSize(getInfo, VW_INFO_ROUTINE_TABLE_SIZE, VW_ROUTINE_TABLE_SLOTS * sizeof(void *), error);
}

// Unloading leaves every pointer in routines_ dangling, including those a session would use to
// release its instance.
FilterLibrary::~FilterLibrary() {
  if (handle_ != nullptr) CloseLibrary(handle_);
}

FilterBuild FilterLibrary::Build() const {
  // Items 8 and 9 are NUL-terminated texts of 12 and 9 bytes; the buffers leave room to spare.
  char date[32] = {};
  // Both buffers start zeroed and the results of getInfo are not looked at, so an item the filter
  // does not write comes back as an empty text.
  char time[32] = {};
  routines_.getInfo(date, 8);
  routines_.getInfo(time, 9);
  date[sizeof date - 1] = '\0';
  time[sizeof time - 1] = '\0';
  return {date, time};
}

const char *FilterFileName() {
#ifdef _WIN32
  return "qafilter.dll";
#else
  return "libqafilter.so";
#endif
}

static std::string ExecutablePath() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so it is dropped like a failure, where n is
  // 0; both give an empty string.
  std::string self = n < MAX_PATH ? Narrow(std::wstring_view(buffer, n)) : std::string();
#else
  char buffer[4096] = {};
  // readlink adds no terminator, so the string is built from the length n it returns.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
#endif
  return self;
}

std::string FilterPathBesideExecutable() {
  std::string self = ExecutablePath();
  // Without the program's own path only the bare file name is left, and the system's loader then
  // searches its usual places for it.
  if (self.empty()) return FilterFileName();
#ifdef _WIN32
  return JoinPath(DirectoryOf(self), FilterFileName(), '\\');  // as the system writes the folder
#else
  return JoinPath(DirectoryOf(self), FilterFileName());
#endif
}

std::string DefaultFilterPath() {
  std::string beside = FilterPathBesideExecutable();
#ifdef QADB_INSTALLED_FILTER
  // An installed qadb: the filter in the library folder, found relative to the program, so the
  // installed tree works wherever it was put.
  std::string self = ExecutablePath();
  // The installed filter is taken only when none lies beside the program and the installed one
  // exists. With neither present the path beside the program is returned, so a later load failure
  // names that one.
  if (!self.empty() && access(beside.c_str(), F_OK) != 0) {
    std::string installed = JoinPath(DirectoryOf(self), QADB_INSTALLED_FILTER);
    if (access(installed.c_str(), F_OK) == 0) return installed;
  }
#endif
  return beside;
}

std::string ChooseFilterPath(const std::string &fromOption) {
  if (!fromOption.empty()) return fromOption;
#ifdef _WIN32
  const wchar_t *fromEnvironment = _wgetenv(L"QADB_FILTER");
  if (fromEnvironment != nullptr && *fromEnvironment != L'\0') return Narrow(fromEnvironment);
#else
  const char *fromEnvironment = std::getenv("QADB_FILTER");
  // A variable that is set but empty counts as unset.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
#endif
  return DefaultFilterPath();
}

bool SetStreamBufferKib(uint32_t kib) {
  return UTSetGlobalOption(QAFILTER_OPTION_BUFFER_KIB, &kib, sizeof kib) == 0;
}

FilterSession::FilterSession(const FilterRoutines &routines, HostIo *io) : routines_(routines), io_(io) {}

// The stream goes down before the instance it was created with is freed. Either may be null when
// Start failed halfway or never ran. The HostIo handed back is ignored, since the session does not
// own it.
FilterSession::~FilterSession() {
  if (stream_ != nullptr) {
    HostIo *returned = nullptr;
    routines_.localDown(stream_, &returned);
  }
  if (instance_ != nullptr) routines_.freeProc(instance_);
}

// Call it once: a second call would overwrite both pointers and leak the first pair. localUp's
// failure shows only in stream_ staying null, and the instance is then left for the destructor to
// free.
FilterSession::Status FilterSession::Start() {
  instance_ = routines_.allocProc();
  if (instance_ == nullptr) return Status::kNoInstance;
  routines_.localUp(io_, &stream_, instance_);
  return stream_ == nullptr ? Status::kNoStream : Status::kOk;
}

void FilterSession::SetRoutine(int16_t number, VwRoutine routine) {
  routines_.setSoRtn(number, routine, instance_);
}

void FilterSession::SetUser(VwUser user1, VwUser user2) { routines_.setUser(user1, user2, instance_); }

uint32_t FilterSession::Open(FilterInfo *info) {
  return routines_.streamOpen(stream_, 0, 0, info, instance_);
}

void FilterSession::Section() { routines_.streamSection(stream_, instance_); }

void FilterSession::Read() { routines_.streamRead(stream_, instance_); }

StreamSaveData FilterSession::GetData() const {
  // Zeroed so that the caller gets no indeterminate bytes, whatever the filter fills in.
  StreamSaveData data{};
  routines_.getData(&data, instance_);
  return data;
}

void FilterSession::SetData(const StreamSaveData &data) { routines_.setData(&data, instance_); }

}  // namespace qadb::host
