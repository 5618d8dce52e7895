#pragma once
// The quick half of the JSON layer, for the few texts that are large or read by the thousand
// (store records, route files, the analysis answer).
//
// `Cursor` scans plain JSON a token at a time. Each step answers false whenever the text is
// anything but plain (an escape it cannot decode exactly, a number out of range, ...): its
// callers then hand the whole text to `json::parse`, so what they give is always what the
// general layer gives, messages included.
//
// `Writer` fills an answer text through room made beforehand; its numbers and strings come
// out byte for byte as `json::write_compact` writes them.

#include <gas_core/base/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace gas_core::json::fast {

class Cursor {
public:
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }
    const char* position() const { return p_; }
    void rewind(const char* to) { p_ = to; }

    void skip_space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool next_is(char c) const { return p_ != end_ && *p_ == c; }
    // True and past it when the next character is `c`.
    bool take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    // True and past it when the text goes on with `word`.
    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // A string at its opening quote: appends the decoded text to `out` (bytes outside escapes
    // as they are; the caller makes sure the text is valid UTF-8).
    bool string(std::string& out);
    // A number as the general layer keeps it: a whole number as std::int64_t (negative) or
    // std::uint64_t, any other as the nearest double; false beyond those ranges.
    bool number(Json& out);
    // A number as the general layer reads it into a double: a whole number through its
    // 64-bit integer (so "-0" is 0), any other as the nearest double; false when not finite.
    bool number(double& out);

private:
    // Past a number in JSON's grammar; false when the text there is none. `whole` tells
    // whether it had neither fraction nor exponent.
    bool number_text(const char*& first, bool& whole);

    const char* p_;
    const char* end_;
};

// The bytes `json::write_compact` gives for a double (its shortest form that reads back, a
// whole number with ".0", null when not finite), written at `at` with 32 bytes of room.
// Answers the end of what was written.
char* write_number(char* at, double d);
// A finite double's shortest form that reads back to it (the nearest such text when several
// are as short), a whole number below 10^15 with ".0": what both writers of the JSON layer
// put out for a float. 32 bytes of room.
char* write_shortest(char* at, double d);
void append_number(std::string& out, double d);
// A string quoted and escaped as `json::write_compact` writes it.
void append_quoted(std::string& out, std::string_view text);

// An answer text written through a cursor: each piece is copied straight into room made
// beforehand rather than appended one by one. Call `ensure` before the steps that say they
// need room.
class Writer {
public:
    // Room for `expected` bytes, made at once: a good estimate spares the copies of growing.
    explicit Writer(std::size_t expected);

    // Room for at least `n` more bytes.
    void ensure(std::size_t n) {
        if (out_.size() - used_ < n) make_room(std::max(out_.size() * 2, used_ + n));
    }
    // Needs `n` bytes of room.
    void put(const char* s, std::size_t n) {
        std::memcpy(out_.data() + used_, s, n);
        used_ += n;
    }
    template <std::size_t N>
    void lit(const char (&text)[N]) {
        ensure(N);
        put(text, N - 1);
    }
    void raw(std::string_view s) {
        ensure(s.size());
        put(s.data(), s.size());
    }
    // One value through the general layer's writer.
    void value(const Json& v) { raw(write_compact(v)); }
    void key(const std::string& k);

    // Needs 32 bytes of room.
    void number(double d);
    // A number whose value repeats a lot (heights, ranges): the text of recent values is
    // remembered, the same bits always giving the same text. Needs 32 bytes of room.
    void repeated(double d);
    // Needs 21 bytes of room.
    template <class I>
    void integer(I v) {
        char* at = out_.data() + used_;
        auto r = std::to_chars(at, at + 24, v);
        used_ += static_cast<std::size_t>(r.ptr - at);
    }

    // Writes at the end of the text through `write(char* at)`, which answers the end of what
    // it wrote. Needs the room that takes.
    template <class Write>
    void write_at_end(Write&& write) {
        char* at = out_.data() + used_;
        used_ += static_cast<std::size_t>(write(at) - at);
    }

    // Lets `append(std::string&)` add to the text so far by other means.
    template <class Append>
    void append_text(Append&& append) {
        out_.resize(used_);
        append(out_);
        used_ = out_.size();
        // Some room for what follows, within what is already there when it can be: doubling
        // a large text would copy it.
        make_room(used_ + std::min<std::size_t>(out_.capacity() - used_, 4096));
    }

    std::string take() {
        out_.resize(used_);
        return std::move(out_);
    }

private:
    // Room up to `size` bytes in all. It is not cleared: every byte is written before the
    // text is taken, so each fresh page of a large answer is touched once, by the text.
    void make_room(std::size_t size);

    std::string out_;
    std::size_t used_ = 0;
    static constexpr unsigned kCacheBits = 12;
    struct Slot {
        std::uint64_t bits = 0;
        char text[30];
        std::uint8_t size = 0;
        bool used = false;
    };
    std::vector<Slot> cache_ = std::vector<Slot>(std::size_t{1} << kCacheBits);
};

}  // namespace gas_core::json::fast
