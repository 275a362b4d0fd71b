#include "host/writers/json_text.h"

#include "host/writers/byte_pieces.h"

namespace qadb::host {
namespace {

// Whether a byte must be escaped in a JSON string: the control characters, '"' and '\\'.
constexpr bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The index of the first byte of text at or after `from` that must be escaped, or its size. Text
// is mostly plain: sixteen bytes at a time where SSE2 is there.
size_t NextEscape(std::string_view text, size_t from) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i controls = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  auto marks = [&](size_t at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
    __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(bytes, controls), controls);  // bytes up to 0x1F
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, special)));
  };
  for (; i + 16 <= text.size(); i += 16) {
    if (unsigned mask = marks(i); mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  if (i < text.size() && text.size() >= 16) {
    // The last, partial piece: the final sixteen bytes, less those already looked at.
    size_t last = text.size() - 16;
    unsigned mask = marks(last) & (~0u << (i - last));
    return mask != 0 ? last + static_cast<size_t>(__builtin_ctz(mask)) : text.size();
  }
#endif
  while (i < text.size() && !NeedsEscape(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Calls emit(data, size) for the pieces of the literal, quotes included: the plain runs whole.
template <typename Emit>
void Escape(std::string_view text, Emit emit) {
  static const char kHex[] = "0123456789abcdef";
  emit("\"", 1);
  size_t start = 0;
  for (size_t i = NextEscape(text, 0); i < text.size(); i = NextEscape(text, start)) {
    unsigned char c = static_cast<unsigned char>(text[i]);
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

bool IsPlainJsonAscii(std::string_view text) {
#if defined(__SSE2__)
  const __m128i controls = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  __m128i found = _mm_setzero_si128();
  ForEachPiece(text.data(), text.size(), [&](__m128i bytes) {
    __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(bytes, controls), controls);  // bytes up to 0x1F
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash));
    found = _mm_or_si128(found, _mm_or_si128(_mm_or_si128(low, special), bytes));  // bytes' high bits too
  });
  return _mm_movemask_epi8(found) == 0;
#else
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || NeedsEscape(byte)) return false;
  }
  return true;
#endif
}

std::string JsonString(std::string_view text) {
  std::string result;
  Escape(text, [&result](const char *data, size_t size) { result.append(data, size); });
  return result;
}

}  // namespace qadb::host
