/*
 * Converts the program's UTF-8 output to UTF-16 for the console. ConsoleStreamBuf gathers bytes in
 * held_, and write_held decodes them with one persistent Utf8StreamDecoder. Because the decoder
 * keeps its state between calls, a character split across two flushes is completed on the next
 * one, and the resulting text then goes to the sink. finish must run at the end so that a dangling
 * partial character becomes U+FFFD.
 */
#include "platform/console_stream.hpp"

#include <cstring>

namespace tolv::platform {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// The byte ranges accepted in byte keep c at or below U+10FFFF and off the surrogates. For
// example, U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D (0xD800 + 0x3D) and then 0xDE00
// (0xDC00 + 0x200).
void append_code_point(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace

void Utf8StreamDecoder::decode(std::string_view bytes, std::u16string& out) {
    for (const char c : bytes) byte(static_cast<unsigned char>(c), out);
}

void Utf8StreamDecoder::finish(std::u16string& out) {
    // Outside a sequence there is nothing to flush.
    if (needed_ == 0) return;
    out.push_back(kReplacement);
    needed_ = 0;
}

void Utf8StreamDecoder::byte(unsigned char b, std::u16string& out) {
    if (needed_ > 0) {
        // The second byte of some leads has a narrower range: no overlong forms, no surrogates,
        // nothing past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        // Only the first continuation byte has narrowed bounds. For example, E0 80 yields two
        // U+FFFD: 80 is below A0, and then 80 alone cannot start a sequence.
        if (seen_ == 0) {
            if (lead_ == 0xE0) low = 0xA0;
            else if (lead_ == 0xED) high = 0x9F;
            else if (lead_ == 0xF0) low = 0x90;
            else if (lead_ == 0xF4) high = 0x8F;
        }
        if (b >= low && b <= high) {
            // Each continuation byte adds its low six bits below those gathered so far.
            code_point_ = (code_point_ << 6) | (b & 0x3F);
            ++seen_;
            if (--needed_ == 0) append_code_point(code_point_, out);
            return;
        }
        // The sequence broke off: it stands for one U+FFFD, and this byte starts afresh.
        out.push_back(kReplacement);
        // Control then falls through, so the offending byte is decoded as the start of something
        // new.
        needed_ = 0;
    }
    if (b < 0x80) {
        out.push_back(static_cast<char16_t>(b));
        return;
    }
    lead_ = b;
    seen_ = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1;
        code_point_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        needed_ = 2;
        code_point_ = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        needed_ = 3;
        code_point_ = b & 0x07;
    } else {
        out.push_back(kReplacement);
    }
}

ConsoleStreamBuf::ConsoleStreamBuf(Sink sink) : sink_(std::move(sink)) {}

// held_ is emptied even when the sink fails, so text the sink could not take is dropped. Nothing
// to write counts as success.
bool ConsoleStreamBuf::write_held(bool ending) {
    text_.clear();
    decoder_.decode(held_, text_);
    held_.clear();
    if (ending) decoder_.finish(text_);
    return text_.empty() || sink_(text_);
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type c) {
    // An eof argument writes nothing and still reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    held_.push_back(ch);
    if ((ch == '\n' || held_.size() >= kHoldLimit) && !write_held(false)) return traits_type::eof();
    return c;
}

std::streamsize ConsoleStreamBuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    held_.append(s, static_cast<std::size_t>(n));
    // Any newline in the piece sends all of held_, including what follows the last newline, not
    // just up to it.
    const bool line_ended = std::memchr(s, '\n', static_cast<std::size_t>(n)) != nullptr;
    // Returning 0 reports failure to the stream even though the bytes were already taken from
    // held_.
    if ((line_ended || held_.size() >= kHoldLimit) && !write_held(false)) return 0;
    return n;
}

// sync runs on flush and sends whatever is held, even without a line end.
int ConsoleStreamBuf::sync() { return write_held(false) ? 0 : -1; }

void ConsoleStreamBuf::finish() { write_held(true); }

}  // namespace tolv::platform
