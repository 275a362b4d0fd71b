// --encoding auto: the code page chosen for each database from its own text, when one page
// reads it clearly best (host/encoding/code_page_guess.h says how), else the default.
#pragma once

#include <memory>
#include <string>

#include "host/encoding/code_page_guess.h"
#include "host/encoding/encoding.h"
#include "host/filter/filter_library.h"

namespace qadb::cli {

inline constexpr char kAutoEncoding[] = "auto";
inline constexpr char kDefaultEncoding[] = "cp437";

// "auto" in any letter case.
bool IsAutoEncoding(const std::string &name);
// The transcoder --encoding names; for auto the default's, which the checks of the options use
// (auto is never raw) until each database's own is chosen.
std::unique_ptr<host::ByteTranscoder> EncodingFromOption(const std::string &name, host::Error *error);
// The name of the page the guess chose, or the default when none wins clearly.
std::string ChosenEncoding(const host::CodePageGuess &guess);
// One line for info: the chosen page and those that read the text alike, or why none was chosen.
std::string ChoiceWords(const host::CodePageGuess &guess);
// Reads the database's first texts outside ASCII and chooses; false, with *error, when it cannot
// be read. *unclear says so when no page wins clearly (the default is chosen then).
bool ChooseEncoding(const host::FilterLibrary &library, const std::string &path, std::string *encoding,
                    bool *unclear, host::Error *error);

}  // namespace qadb::cli
