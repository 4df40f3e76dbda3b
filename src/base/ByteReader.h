#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovrel::inline base {

/// Reads the fields of a binary format in order. From the first read past the end on, every field reads as zero or
/// empty, so a decoder needs to ask `overrun` only once, when it is done.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : rest_(bytes) {}

    bool overrun() const { return overrun_; }
    std::size_t remaining() const { return rest_.size(); }

    std::string_view Bytes(std::size_t count) {
        if (count > rest_.size()) {
            overrun_ = true;
            rest_ = {};
            return {};
        }
        const std::string_view bytes = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return bytes;
    }

    std::uint8_t Byte() { return BigEndian<std::uint8_t>(); }

    template <typename Unsigned>
    Unsigned BigEndian() {
        const std::string_view bytes = Bytes(sizeof(Unsigned));
        return static_cast<Unsigned>(Combine(bytes.begin(), bytes.end()));
    }

    template <typename Unsigned>
    Unsigned LittleEndian() {
        const std::string_view bytes = Bytes(sizeof(Unsigned));
        return static_cast<Unsigned>(Combine(bytes.rbegin(), bytes.rend()));
    }

private:
    template <typename Iterator>
    static std::uint64_t Combine(Iterator mostSignificant, Iterator end) {
        std::uint64_t number = 0;
        for (Iterator byte = mostSignificant; byte != end; ++byte) {
            number = number << 8 | static_cast<std::uint8_t>(*byte);
        }
        return number;
    }

    std::string_view rest_;
    bool overrun_ = false;
};

}  // namespace tovrel::inline base
