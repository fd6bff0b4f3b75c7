#pragma once
// Output to a console that takes text as UTF-16 (the Windows console): the program's UTF-8
// bytes are gathered into whole lines, decoded, and handed on as UTF-16 text. A character whose
// bytes arrive in separate writes is decoded whole; bytes that are not UTF-8 become U+FFFD.
#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace tolv::platform {

// Decodes a stream of UTF-8 bytes that arrives in pieces cut anywhere. Each ill-formed
// sequence (its longest start that could have become a character) becomes one U+FFFD.
class Utf8StreamDecoder {
public:
    // Appends the UTF-16 text of `bytes` to `out`; an unfinished character at the end is
    // kept for the next piece.
    void decode(std::string_view bytes, std::u16string& out);
    // The stream has ended: an unfinished character becomes U+FFFD.
    void finish(std::u16string& out);

private:
    void byte(unsigned char b, std::u16string& out);

    char32_t code_point_ = 0;
    unsigned needed_ = 0;  // continuation bytes still to come
    unsigned seen_ = 0;    // continuation bytes already taken
    unsigned char lead_ = 0;
};

// A stream buffer that writes whole lines: what the program writes is held until a line ends,
// the stream is flushed, or much has gathered, and then handed to the sink as UTF-16 text.
class ConsoleStreamBuf : public std::streambuf {
public:
    // Writes all of the text or reports failure.
    using Sink = std::function<bool(std::u16string_view)>;
    explicit ConsoleStreamBuf(Sink sink);
    // The output ends: what is held goes out, an unfinished character as U+FFFD.
    void finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool write_held(bool ending);

    static constexpr std::size_t kHoldLimit = 16 * 1024;
    Sink sink_;
    std::string held_;
    Utf8StreamDecoder decoder_;
    std::u16string text_;
};

}  // namespace tolv::platform
