#include <gas_core/base/json_fast.hpp>

#include <gas_core/base/text.hpp>

#include <charconv>
#include <cmath>

namespace gas_core::json::fast {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

bool hex4(const char*& p, const char* end, std::uint32_t& out) {
    if (end - p < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *p++;
        out <<= 4;
        if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
    }
    return true;
}

}  // namespace

bool Cursor::string(std::string& out) {
    ++p_;  // the opening quote
    while (true) {
        const char* run = p_;
        while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
        out.append(run, static_cast<std::size_t>(p_ - run));
        if (p_ == end_) return false;
        if (*p_ == '"') {
            ++p_;
            return true;
        }
        if (*p_ != '\\') return false;  // an unescaped control character
        if (++p_ == end_) return false;
        switch (*p_++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!hex4(p_, end_, unit)) return false;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                    p_ += 2;
                    if (!hex4(p_, end_, low) || low < 0xDC00 || low > 0xDFFF) return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                text::append_utf8(out, static_cast<char32_t>(unit));
                break;
            }
            default: return false;
        }
    }
}

bool Cursor::number_text(const char*& first, bool& whole) {
    first = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_ == '0') ++p_;
    else while (p_ != end_ && digit(*p_)) ++p_;
    whole = true;
    if (p_ != end_ && *p_ == '.') {
        whole = false;
        ++p_;
        if (p_ == end_ || !digit(*p_)) return false;
        while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        whole = false;
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_ || !digit(*p_)) return false;
        while (p_ != end_ && digit(*p_)) ++p_;
    }
    return true;
}

bool Cursor::number(Json& out) {
    const char* first = nullptr;
    bool whole = false;
    if (!number_text(first, whole)) return false;
    if (whole && *first == '-') {
        std::int64_t v = 0;
        auto r = std::from_chars(first, p_, v);
        if (r.ec != std::errc{} || r.ptr != p_) return false;
        out = v;
    } else if (whole) {
        std::uint64_t v = 0;
        auto r = std::from_chars(first, p_, v);
        if (r.ec != std::errc{} || r.ptr != p_) return false;
        out = v;
    } else {
        double v = 0;
        auto r = std::from_chars(first, p_, v);
        if (r.ec != std::errc{} || r.ptr != p_) return false;
        out = v;
    }
    return true;
}

bool Cursor::number(double& out) {
    const char* first = nullptr;
    bool whole = false;
    if (!number_text(first, whole)) return false;
    if (whole) {
        // Whole numbers beyond 64 bits are floats to the general layer: read on as one.
        if (*first == '-') {
            std::int64_t v = 0;
            auto r = std::from_chars(first, p_, v);
            if (r.ec == std::errc{} && r.ptr == p_) {
                out = static_cast<double>(v);
                return true;
            }
        } else {
            std::uint64_t v = 0;
            auto r = std::from_chars(first, p_, v);
            if (r.ec == std::errc{} && r.ptr == p_) {
                out = static_cast<double>(v);
                return true;
            }
        }
    }
    auto r = std::from_chars(first, p_, out);
    return r.ec == std::errc{} && r.ptr == p_ && std::isfinite(out);
}

char* write_number(char* at, double d) {
    if (!std::isfinite(d)) {
        std::memcpy(at, "null", 4);
        return at + 4;
    }
    // Whole numbers below 10^15 come out as their digits and ".0" (the general writer writes
    // them so too; the tests hold the two to the same bytes); -0.0 keeps its own path.
    if (d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<std::int64_t>(d)) &&
        !(d == 0.0 && std::signbit(d))) {
        char* end = std::to_chars(at, at + 24, static_cast<std::int64_t>(d)).ptr;
        std::memcpy(end, ".0", 2);
        return end + 2;
    }
    return nlohmann::detail::to_chars(at, at + 32, d);
}

void append_number(std::string& out, double d) {
    char text[32];
    out.append(text, write_number(text, d));
}

void append_quoted(std::string& out, std::string_view text) { out += write_compact(Json(text)); }

void Writer::key(const std::string& k) {
    value(Json(k));
    lit(":");
}

void Writer::number(double d) { used_ = static_cast<std::size_t>(write_number(out_.data() + used_, d) - out_.data()); }

void Writer::repeated(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    auto& slot = cache_[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kCacheBits)];
    if (slot.used && slot.bits == bits) {
        put(slot.text, slot.size);
        return;
    }
    const auto start = used_;
    number(d);
    const auto size = used_ - start;
    if (size <= sizeof slot.text) {
        std::memcpy(slot.text, out_.data() + start, size);
        slot.size = static_cast<std::uint8_t>(size);
        slot.bits = bits;
        slot.used = true;
    }
}

}  // namespace gas_core::json::fast
