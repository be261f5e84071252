/*
 * byte_writer.h - builds small files byte by byte for the tests' crafted
 * inputs: tags, little- and big-endian numbers, runs of bytes.
 */
#ifndef TESTS_SOUND_SUPPORT_BYTE_WRITER_H
#define TESTS_SOUND_SUPPORT_BYTE_WRITER_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace vantu_test {

class ByteWriter {
public:
    ByteWriter &tag(const char *four)
    {
        // Byte by byte: g++ 12's optimiser misjudges the destination of a
        // ranged insert from a C string and reports an overflow that is not.
        for (const char *c = four; *c != '\0'; ++c)
            bytes_.push_back(static_cast<uint8_t>(*c));
        return *this;
    }
    ByteWriter &u8(uint32_t v)
    {
        bytes_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter &le16(uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter &le24(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16); }
    ByteWriter &le32(uint32_t v) { return le16(v).le16(v >> 16); }
    ByteWriter &be16(uint32_t v) { return u8(v >> 8).u8(v); }
    ByteWriter &be32(uint32_t v) { return be16(v >> 16).be16(v); }
    ByteWriter &fill(size_t n, uint8_t v)
    {
        bytes_.insert(bytes_.end(), n, v);
        return *this;
    }
    ByteWriter &raw(const std::vector<uint8_t> &more)
    {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    const std::vector<uint8_t> &bytes() const { return bytes_; }
    operator const std::vector<uint8_t> &() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace vantu_test

#endif
