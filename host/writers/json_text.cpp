#include "host/writers/json_text.h"

namespace qadb::host {
namespace {

// Calls emit(data, size) for the pieces of the literal, quotes included.
template <typename Emit>
void Escape(std::string_view text, Emit emit) {
  static const char kHex[] = "0123456789abcdef";
  emit("\"", 1);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    emit(text.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"':
        emit("\\\"", 2);
        break;
      case '\\':
        emit("\\\\", 2);
        break;
      case '\n':
        emit("\\n", 2);
        break;
      case '\r':
        emit("\\r", 2);
        break;
      case '\t':
        emit("\\t", 2);
        break;
      default: {
        char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        emit(escaped, 6);
      }
    }
  }
  emit(text.data() + start, text.size() - start);
  emit("\"", 1);
}

}  // namespace

void AppendJsonString(std::string_view text, OutputBuffer &out) {
  Escape(text, [&out](const char *data, size_t size) { out.Append(data, size); });
}

std::string JsonString(std::string_view text) {
  std::string result;
  Escape(text, [&result](const char *data, size_t size) { result.append(data, size); });
  return result;
}

}  // namespace qadb::host
