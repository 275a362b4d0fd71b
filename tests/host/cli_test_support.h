// Running the real qadb binary in tests: its exit status and what it printed, a scratch folder,
// and databases made by the builder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/database_builder.h"

namespace qadb::cli::testing {

// Debian's Python, which has the python3-openpyxl package (a python3 earlier on PATH may not).
inline constexpr const char *kPython = "/usr/bin/python3";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs qadb with args (no shell involved); stdin is empty. extraEnv: "NAME=value" entries.
Result Qadb(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv = {});
// Runs a program found on PATH with args, feeding it input.
Result Program(const std::vector<std::string> &argv, const std::string &input = "");

// qadb running in the background, its output thrown away.
class Process {
 public:
  explicit Process(int pid) : pid_(pid) {}
  int pid() const { return pid_; }
  void Signal(int signalNumber);
  // The exit status, or 128 + the signal that ended it.
  int Wait();

 private:
  int pid_;
};
Process Start(const std::vector<std::string> &args);

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &bytes);
bool Exists(const std::string &path);
// The names in a folder, sorted (hidden ones included).
std::vector<std::string> Listing(const std::string &dir);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Builds the database and writes it to path.
void MakeDatabase(const builder::DatabasePlan &desc, const std::string &path);

}  // namespace qadb::cli::testing
