/*
 * Settles which code page --encoding means: a name goes straight to its transcoder, while auto
 * samples one database's text and falls back to the default when no page wins.
 */
#include "host/cli/encoding_choice.h"

#include "host/filter/database_reader.h"

namespace qadb::cli {

// Folds ASCII letters by hand, so the locale has no say.
bool IsAutoEncoding(const std::string &name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == kAutoEncoding;
}

std::unique_ptr<host::ByteTranscoder> EncodingFromOption(const std::string &name, host::Error *error) {
  return host::ByteTranscoder::Create(IsAutoEncoding(name) ? kDefaultEncoding : name, error);
}

std::string ChosenEncoding(const host::CodePageGuess &guess) {
  return guess.winner ? guess.readings[*guess.winner].name : kDefaultEncoding;
}

std::string ChoiceWords(const host::CodePageGuess &guess) {
  if (!guess.winner) {
    return std::string("none reads it clearly best, so ") + kDefaultEncoding + ", the default";
  }
  std::string words = ChosenEncoding(guess);
  std::string alike;
  for (size_t page : guess.alike) {
    // The winner may be in the list too, and must not be said to read like itself.
    if (page == *guess.winner) continue;
    alike += std::string(alike.empty() ? "" : ", ") + guess.readings[page].name;
  }
  return alike.empty() ? words : words + " (" + alike + " reads it alike)";
}

bool ChooseEncoding(const host::FilterLibrary &library, const std::string &path, std::string *encoding,
                    bool *unclear, host::Error *error) {
  host::DatabaseReader reader(library);
  if (!reader.Open(path, error, host::ValueMode::kDisplay)) return false;
  host::NonAsciiSamples samples;
  samples.StopWhenFull(true);
  reader.SetConsumer(&samples);
  reader.ReadFields();
  // Records are read only if the field definitions did not already fill the samples.
  if (!samples.full()) reader.ReadRecords();
  // Looked at once, after both passes, so an error in either gives no choice.
  if (reader.readError().failed()) {
    *error = reader.readError();
    return false;
  }
  // A database without such text leaves *unclear false: there was nothing to judge, so the caller
  // has nothing to warn of.
  host::CodePageGuess guess = host::GuessCodePage(samples.samples());
  *encoding = ChosenEncoding(guess);
  *unclear = !samples.samples().empty() && !guess.winner;
  return true;
}

}  // namespace qadb::cli
