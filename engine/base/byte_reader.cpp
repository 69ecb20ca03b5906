/*
 * Implements the bounded cursor: every read first asks require() whether its bytes lie inside the
 * array. offset_ moves only after that check passes, so a failed read leaves the cursor where it
 * was.
 */
#include "engine/base/byte_reader.h"

#include <format>

#include "engine/base/windows1252.h"

namespace velk {

Result<void> ByteReader::require(std::uint64_t count, std::uint64_t at) const {
    const std::uint64_t length = bytes_.size();
    // at is checked against length before length - at is taken, so the subtraction cannot wrap and
    // no at + count sum is ever formed.
    if (count > kMaxSafeInteger || at > length || count > length - at) {
        return fail(std::format("{}: out of bounds at 0x{:x} (+{}, length {})", label_, at, count, length));
    }
    return {};
}

Result<void> ByteReader::seek(std::uint64_t at) {
    // Requiring zero bytes at `at` lets a seek land exactly on the end.
    TRY(require(0, at));
    offset_ = at;
    return {};
}

Result<void> ByteReader::skip(std::uint64_t count) {
    TRY(require(count));
    offset_ += count;
    return {};
}

Result<std::uint8_t> ByteReader::u8() {
    TRY(require(1));
    return bytes_[offset_++];
}

Result<std::uint16_t> ByteReader::u16() {
    TRY(require(2));
    const std::uint16_t value = loadU16(bytes_.data() + offset_);
    offset_ += 2;
    return value;
}

Result<std::uint32_t> ByteReader::u32() {
    TRY(require(4));
    const std::uint32_t value = loadU32(bytes_.data() + offset_);
    offset_ += 4;
    return value;
}

Result<float> ByteReader::f32() {
    // The bits are reinterpreted, not converted, so NaN and infinities come through.
    return std::bit_cast<float>(TRY(u32()));
}

Result<Bytes> ByteReader::take(std::uint64_t count) {
    TRY(require(count));
    const Bytes view = bytes_.subspan(offset_, count);
    offset_ += count;
    return view;
}

Result<Bytes> ByteReader::range(std::uint64_t at, std::uint64_t count) const {
    TRY(require(count, at));
    return bytes_.subspan(at, count);
}

Result<std::string> ByteReader::text(std::uint64_t count) {
    return decodeWindows1252(TRY(take(count)));
}

Result<std::string> ByteReader::cstring(std::uint64_t count) {
    // The whole field is consumed before the cut, so the next read starts after it.
    Bytes view = TRY(take(count));
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (view[i] == 0) {
            view = view.first(i);
            break;
        }
    }
    return decodeWindows1252(view);
}

Result<std::uint64_t> ByteReader::count(std::uint64_t n, std::uint64_t unitSize) const {
    // Dividing the remaining bytes, instead of multiplying n, avoids overflow; a unit size of zero
    // leaves only the kMaxCount limit.
    const bool fits = unitSize == 0 || n <= remaining() / unitSize;
    if (n > kMaxCount || !fits) {
        return fail(std::format("{}: impossible count {} at {}", label_, n, offset_));
    }
    return n;
}

}  // namespace velk
