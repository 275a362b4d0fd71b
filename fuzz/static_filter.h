// The filter's entry points as the host's loader would find them, taken from the static library
// that the fuzz targets link (instrumented with them), in place of loading the shared one.
#pragma once

#include "host/filter/filter_library.h"
#include "qafilter.h"

namespace qadb::fuzz {

inline host::FilterRoutines StaticRoutines() {
  host::FilterRoutines r;
  r.streamOpen = VwStreamOpen;
  r.streamSection = VwStreamSection;
  r.streamRead = VwStreamRead;
  r.streamTell = VwStreamTell;
  r.streamSeek = VwStreamSeek;
  r.getInfo = VwGetInfo;
  r.getData = VwGetData;
  r.setData = VwSetData;
  r.localUp = VwLocalUp;
  r.localDown = VwLocalDown;
  r.allocProc = VwAllocProc;
  r.freeProc = VwFreeProc;
  r.setUser = VwSetUser;
  r.setSoRtn = VwSetSoRtn;
  r.streamReadRecord = VwStreamReadRecord;
  return r;
}

}  // namespace qadb::fuzz
