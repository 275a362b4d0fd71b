// A small Windows host: loads qafilter.dll from beside itself, takes the routine table from
// VwGetRtns, and writes one database as CSV with the host's own portable pieces (filter loading,
// table sink, the writer feed, CSV writer). Its output must equal, byte for byte, what the Linux
// `qadb export --encoding raw --format csv` writes for the same file.
//
// usage: qadb_csv_host DATABASE OUTPUT.csv
#include <cstdio>
#include <memory>
#include <string>

#include "host/filter/filter_library.h"
#include "host/filter/table_sink.h"
#include "host/writers/csv_writer.h"
#include "host/writers/output_buffer.h"
#include "host/writers/writer_feed.h"
#include "windows_file_io.h"

namespace {

int Fail(const std::string &what) {
  std::fprintf(stderr, "qadb_csv_host: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return Fail("usage: qadb_csv_host DATABASE OUTPUT.csv");
  const std::string input = argv[1];
  const std::string output = argv[2];

  std::string error;
  std::unique_ptr<qadb::host::FilterLibrary> library =
      qadb::host::FilterLibrary::Load(qadb::host::FilterPathBesideExecutable(), &error);
  if (library == nullptr) return Fail(qadb::host::FilterPathBesideExecutable() + ": " + error);

  qadb::windows::WindowsFileIo file;
  if (!file.Open(input, &error)) return Fail(input + ": " + error);
  qadb::host::FilterSession session(library->routines(), file.io());
  if (session.Start() != qadb::host::FilterSession::Status::kOk) return Fail("the filter could not start");
  qadb::host::TableSink sink;
  sink.Register(session);
  FilterInfo info{};
  if (session.Open(&info) != VW_OPEN_OK) return Fail(input + ": not a database the filter can read");

  // Binary mode: the C runtime would otherwise turn every LF into CR LF.
  std::FILE *out = std::fopen(output.c_str(), "wb");
  if (out == nullptr) return Fail(output + ": cannot create");
  bool written = false;
  {
    qadb::host::OutputBuffer buffer(out);
    qadb::host::CsvWriter writer(buffer, true);
    qadb::host::WriterFeed feed(writer, nullptr);  // raw bytes, no recoding
    sink.SetConsumer(&feed);
    session.Section();
    session.Read();
    written = feed.began() && !feed.failed() && writer.Finish() && buffer.Flush();
  }
  if (std::fclose(out) != 0 || !written) return Fail(output + ": write failed");
  return 0;
}
