#include <gas_app/commands/analysis_json.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include <array>

namespace gas_app::commands::survey {

namespace {

using gas_core::json::Json;
using gas_core::json::to_json;

// Writes single JSON values with the library's own serializer, so numbers and texts come
// out exactly as the compact writer writes them.
class Writer {
public:
    explicit Writer(std::string& out)
        : out_(out),
          serializer_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', Json::error_handler_t::replace) {
        for (int i = 0; i <= 5; ++i) {
            class_names_[i] = gas_core::json::write_compact(to_json(static_cast<gas_core::quality::QualityClass>(i)));
        }
    }
    void raw(std::string_view s) { out_.append(s); }
    void value(const Json& v) { serializer_.dump(v, false, false, 0); }
    // The library's own shortest form of a double (what its compact writer uses), and null
    // for a value that is not finite, as the JSON layer writes it.
    void number(double d) {
        if (!std::isfinite(d)) {
            raw("null");
            return;
        }
        // Whole numbers below 10^15 come out as their digits and ".0" (the library writes
        // them so too; the tests hold the two to the same bytes); -0.0 keeps its own path.
        if (d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<std::int64_t>(d)) &&
            !(d == 0.0 && std::signbit(d))) {
            integer(static_cast<std::int64_t>(d));
            raw(".0");
            return;
        }
        char buf[64];
        char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, static_cast<std::size_t>(end - buf));
    }
    // Heights, ranges and the like repeat a lot: remember the text of recent values (the same
    // bits always give the same text).
    void repeated(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        auto& slot = cache_[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kCacheBits)];
        if (slot.used && slot.bits == bits) {
            out_.append(slot.text, slot.size);
            return;
        }
        const auto start = out_.size();
        number(d);
        const auto size = out_.size() - start;
        if (size <= sizeof slot.text) {
            std::memcpy(slot.text, out_.data() + start, size);
            slot.size = static_cast<std::uint8_t>(size);
            slot.bits = bits;
            slot.used = true;
        }
    }
    template <class I>
    void integer(I v) {
        fmt::format_int f(v);
        out_.append(f.data(), f.size());
    }
    void optional(const std::optional<double>& d) {
        if (d) repeated(*d);
        else raw("null");
    }
    void quality(gas_core::quality::QualityClass q) {
        const auto i = static_cast<std::size_t>(q);
        if (i < class_names_.size() && !class_names_[i].empty()) raw(class_names_[i]);
        else value(to_json(q));
    }
    void point(const gas_core::analysis::Point& p) {
        raw("{\"seq\":");
        integer(p.seq);
        raw(",\"t\":");
        integer(p.t);
        raw(",\"lat\":");
        number(p.lat);
        raw(",\"lon\":");
        number(p.lon);
        raw(",\"h\":");
        optional(p.h);
        raw(",\"v\":");
        repeated(p.v);
        raw(",\"s\":");
        optional(p.s);
        raw(",\"r\":");
        optional(p.r);
        raw(",\"q\":");
        quality(p.q);
        raw(",\"sc\":");
        if (p.sc) raw(*p.sc ? "true" : "false");
        else raw("null");
        if (p.o) {
            raw(",\"o\":");
            repeated(*p.o);
        }
        raw("}");
    }
    void key(const std::string& k) {
        value(Json(k));
        raw(":");
    }

private:
    std::string& out_;
    nlohmann::detail::serializer<Json> serializer_;
    std::array<std::string, 6> class_names_;
    static constexpr unsigned kCacheBits = 12;
    struct Slot {
        std::uint64_t bits = 0;
        char text[30];
        std::uint8_t size = 0;
        bool used = false;
    };
    std::vector<Slot> cache_ = std::vector<Slot>(std::size_t{1} << kCacheBits);
};

}  // namespace

std::string analysis_json(gas_core::analysis::SurveyAnalysis analysis) {
    // Everything but the points goes through the records' own writers; the points are
    // taken out first and written in their place.
    std::vector<std::vector<gas_core::analysis::Point>> points;
    points.reserve(analysis.flights.size());
    std::size_t count = 0;
    for (auto& f : analysis.flights) {
        count += f.points.size();
        points.push_back(std::move(f.points));
        f.points.clear();
    }
    const Json shape = to_json(analysis);

    std::string out;
    out.reserve(4096 + count * 150);
    Writer w(out);
    w.raw("{");
    bool first_key = true;
    for (const auto& [k, v] : shape.items()) {
        if (!first_key) w.raw(",");
        first_key = false;
        w.key(k);
        if (k != "flights" || !v.is_array() || v.size() != points.size()) {
            w.value(v);
            continue;
        }
        w.raw("[");
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) w.raw(",");
            const Json& flight = v[i];
            if (!flight.is_object()) {
                w.value(flight);
                continue;
            }
            w.raw("{");
            bool first = true;
            for (const auto& [fk, fv] : flight.items()) {
                if (!first) w.raw(",");
                first = false;
                w.key(fk);
                if (fk != "points") {
                    w.value(fv);
                    continue;
                }
                w.raw("[");
                for (std::size_t j = 0; j < points[i].size(); ++j) {
                    if (j) w.raw(",");
                    w.point(points[i][j]);
                }
                w.raw("]");
            }
            w.raw("}");
        }
        w.raw("]");
    }
    w.raw("}");
    return out;
}

}  // namespace gas_app::commands::survey
