#include "common.hpp"

#include <gas_app/commands/analysis.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/json_fast.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/tracks/track.hpp>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace gas_app::commands::analysis {

namespace {

using gas_core::json::Json;
using gas_core::json::to_json;

// The eight digits of v < 10^8 as ASCII, the first in the lowest byte: pairs and then single
// digits split off in all lanes at once, so that they reach the text in one store.
std::uint64_t eight_digits(std::uint32_t v) {
    std::uint64_t y = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((y * 10486) >> 20) & 0x0000007F0000007FULL;
    y = ((y - hundreds * 100) << 16) | hundreds;
    const std::uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000FULL;
    return ((y - tens * 10) << 8) | tens;
}

// Puts the text of `eight_digits` at `at`.
void put_eight(char* at, std::uint64_t digits) {
    std::uint64_t text = digits | 0x3030303030303030ULL;
    if constexpr (std::endian::native == std::endian::big) text = std::byteswap(text);
    std::memcpy(at, &text, sizeof text);
}

// A whole number as the JSON layer writes it; the last eight digits of a large one (the
// times in milliseconds) in one store. Needs 24 bytes of room.
template <class I>
char* write_whole(char* at, I v) {
    if (v < 100'000'000) return std::to_chars(at, at + 24, v).ptr;
    const auto u = static_cast<std::uint64_t>(v);
    at = std::to_chars(at, at + 24, u / 100'000'000).ptr;
    put_eight(at, eight_digits(static_cast<std::uint32_t>(u % 100'000'000)));
    return at + 8;
}

// A number as the JSON layer writes it, quicker for the usual ones: most numbers of a point
// have seven decimals or fewer (coordinates to 1e-7 degree, heights to 0.1 m). Below 2^28
// two numbers 1e-7 apart never round to the same double, so such digits, when they read back
// to the value, are the only ones of up to seven decimals that do, and so its shortest.
// Needs 32 bytes of room.
char* write_decimal(char* at, double d) {
    const double a = std::fabs(d);
    if (a >= 1.0 && a < 0x1p28) {
        const auto units = static_cast<std::uint64_t>(a * 1e7 + 0.5);
        const auto fraction = static_cast<std::uint32_t>(units % 10'000'000);
        // Both operands are exact, so the quotient is the double nearest to the digits.
        if (fraction != 0 && static_cast<double>(units) / 1e7 == a) {
            if (d < 0) *at++ = '-';
            at = std::to_chars(at, at + 12, units / 10'000'000).ptr;
            *at++ = '.';
            // Seven digits and a zero; the zeros at the end are left out.
            const std::uint64_t digits = eight_digits(fraction * 10);
            put_eight(at, digits);
            return at + 8 - std::countl_zero(digits) / 8;
        }
    }
    return gas_core::json::fast::write_number(at, d);
}

// The answer text: the points are many and small, so they are written field by field
// through the quick writer; the quality classes' texts are made once.
class Writer : public gas_core::json::fast::Writer {
public:
    explicit Writer(std::size_t expected) : gas_core::json::fast::Writer(expected) {
        for (int i = 0; i <= 5; ++i) {
            class_names_[i] = gas_core::json::write_compact(to_json(static_cast<gas_core::quality::QualityClass>(i)));
        }
    }

    // Needs 24 bytes of room.
    template <class I>
    void whole(I v) {
        write_at_end([v](char* at) { return write_whole(at, v); });
    }
    // Needs 32 bytes of room.
    void decimal(double d) {
        write_at_end([d](char* at) { return write_decimal(at, d); });
    }

    void optional(const std::optional<double>& d) {
        if (d) repeated(*d);
        else put("null", 4);
    }

    void point(const gas_core::analysis::Point& p) {
        // 11 keys and their values: well below this.
        ensure(512);
        put("{\"seq\":", 7);
        whole(p.seq);
        put(",\"t\":", 5);
        whole(p.t);
        put(",\"lat\":", 7);
        decimal(p.lat);
        put(",\"lon\":", 7);
        decimal(p.lon);
        put(",\"h\":", 5);
        optional(p.h);
        put(",\"v\":", 5);
        repeated(p.v);
        put(",\"s\":", 5);
        optional(p.s);
        put(",\"r\":", 5);
        optional(p.r);
        put(",\"q\":", 5);
        const auto q = static_cast<std::size_t>(p.q);
        if (q < class_names_.size() && !class_names_[q].empty()) {
            raw(class_names_[q]);
        } else {
            value(to_json(p.q));
        }
        ensure(64);
        put(",\"sc\":", 6);
        if (p.sc) {
            if (*p.sc) put("true", 4);
            else put("false", 5);
        } else {
            put("null", 4);
        }
        if (p.o) {
            put(",\"o\":", 5);
            repeated(*p.o);
        }
        put("}", 1);
    }

private:
    std::array<std::string, 6> class_names_;
};

// The answer's text apart from its points and routes: the pieces between them, each with
// what follows it.
struct Frame {
    enum class Then { Points, Routes, End };
    struct Piece {
        std::string text;
        Then then = Then::End;
        std::size_t flight = 0;  // whose points follow
    };
    std::vector<Piece> pieces;
    std::size_t bytes = 0;
};

// The frame of an analysis whose flights have no points and no routes: everything goes
// through the records' own writers.
Frame frame_of(const gas_core::analysis::SurveyAnalysis& analysis) {
    const Json shape = to_json(analysis);
    Frame frame;
    std::string text = "{";
    auto key = [&](const std::string& k) {
        text += gas_core::json::write_compact(Json(k));
        text += ':';
    };
    auto cut = [&](Frame::Then then, std::size_t flight) {
        frame.bytes += text.size();
        frame.pieces.push_back({std::move(text), then, flight});
        text.clear();
    };
    bool first_key = true;
    for (const auto& [k, v] : shape.items()) {
        if (!first_key) text += ',';
        first_key = false;
        key(k);
        if (k == "tracks") {
            cut(Frame::Then::Routes, 0);
            continue;
        }
        if (k != "flights" || !v.is_array() || v.size() != analysis.flights.size()) {
            text += gas_core::json::write_compact(v);
            continue;
        }
        text += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) text += ',';
            const Json& flight = v[i];
            if (!flight.is_object()) {
                text += gas_core::json::write_compact(flight);
                continue;
            }
            text += '{';
            bool first = true;
            for (const auto& [fk, fv] : flight.items()) {
                if (!first) text += ',';
                first = false;
                key(fk);
                if (fk != "points") {
                    text += gas_core::json::write_compact(fv);
                    continue;
                }
                text += '[';
                cut(Frame::Then::Points, i);
                text += ']';
            }
            text += '}';
        }
        text += ']';
    }
    text += '}';
    cut(Frame::Then::End, 0);
    return frame;
}

// Every how many points the room they take is tried out, and every how many the items they
// were made from are given back to the system while written (some megabytes of readings).
constexpr std::size_t kSampleEvery = 64;
constexpr std::size_t kReleaseEvery = std::size_t{1} << 15;

// The room the frame's points take, judged from every 64th of them written as a trial, with a
// little to spare: a text that outgrows its room is copied whole.
template <class Points>
std::size_t points_room(const Frame& frame, const Points& points) {
    std::size_t count = 0, sampled = 0;
    Writer trial(4096);
    for (const auto& piece : frame.pieces) {
        if (piece.then != Frame::Then::Points) continue;
        const std::size_t n = points.count(piece.flight);
        count += n;
        for (std::size_t j = 0; j < n; j += kSampleEvery, ++sampled) {
            trial.lit(",");
            points.write(piece.flight, j, trial);
        }
    }
    if (sampled == 0) return 0;
    const double each = static_cast<double>(trial.take().size()) / static_cast<double>(sampled);
    return static_cast<std::size_t>(each * 1.02 * static_cast<double>(count)) + 4096;
}

// The answer: the frame with each flight's points and the routes written in their places,
// into room made once. `points` tells how many points flight i has (`count(i)`), writes one
// (`write(i, j, writer)`) and lets go of what they came from (`passed(i, j)` for the first
// j, then `done(i)`).
template <class Points>
std::string write_answer(gas_core::analysis::SurveyAnalysis analysis, Points& points) {
    std::vector<gas_core::tracks::Track> routes = std::move(analysis.tracks);
    analysis.tracks.clear();
    for (auto& f : analysis.flights) f.points.clear();
    const Frame frame = frame_of(analysis);
    analysis = {};  // all in the frame now

    Writer w(frame.bytes + gas_core::tracks::bridge_list_room(routes) + points_room(frame, points));
    for (const auto& piece : frame.pieces) {
        w.raw(piece.text);
        if (piece.then == Frame::Then::Routes) {
            w.append_text([&](std::string& out) { gas_core::tracks::append_bridge_list(out, routes); });
        } else if (piece.then == Frame::Then::Points) {
            const std::size_t n = points.count(piece.flight);
            for (std::size_t j = 0; j < n; ++j) {
                if (j) w.lit(",");
                points.write(piece.flight, j, w);
                if ((j + 1) % kReleaseEvery == 0) points.passed(piece.flight, j + 1);
            }
            points.done(piece.flight);
        }
    }
    return w.take();
}

// Gives the memory of the first `passed` items of a list back to the system: they are
// written and never looked at again (nor destroyed one by one).
template <class T>
void release_passed(std::vector<T>& list, std::size_t passed) {
    static_assert(std::is_trivially_destructible_v<T>);
    gas_core::files::release_used_pages(list.data(), passed * sizeof(T));
}

// Points made already, one list per flight.
struct MadePoints {
    std::vector<std::vector<gas_core::analysis::Point>> lists;

    std::size_t count(std::size_t i) const { return lists[i].size(); }
    void write(std::size_t i, std::size_t j, Writer& w) const { w.point(lists[i][j]); }
    void passed(std::size_t i, std::size_t j) { release_passed(lists[i], j); }
    void done(std::size_t i) { std::vector<gas_core::analysis::Point>().swap(lists[i]); }
};

// Points made from each flight's readings as they are written.
struct PointsOfReadings {
    std::vector<gas_core::devices::Flight>& flights;
    const gas_core::settings::AnalysisSettings& settings;

    std::size_t count(std::size_t i) const { return i < flights.size() ? flights[i].measurements.size() : 0; }
    void write(std::size_t i, std::size_t j, Writer& w) const {
        w.point(gas_core::analysis::point_of(flights[i].measurements[j], settings));
    }
    void passed(std::size_t i, std::size_t j) { release_passed(flights[i].measurements, j); }
    void done(std::size_t i) {
        if (i < flights.size()) std::vector<gas_core::Measurement>().swap(flights[i].measurements);
    }
};

}  // namespace

std::string analysis_json(gas_core::analysis::SurveyAnalysis analysis) {
    MadePoints points;
    points.lists.reserve(analysis.flights.size());
    for (auto& f : analysis.flights) points.lists.push_back(std::move(f.points));
    return write_answer(std::move(analysis), points);
}

std::string analysis_json(gas_core::analysis::AnalysisOfReadings analysis) {
    PointsOfReadings points{analysis.flights, analysis.settings};
    return write_answer(std::move(analysis.analysis), points);
}

void add_commands(CommandTable& table) {
    table.add("survey_analyze", Runs::runtime, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto survey, c.state->store.survey(object_id, survey_id));
        GAS_TRY_ASSIGN(auto analysis, gas_core::analysis::analyze_readings(c.state->store, survey));
        return analysis_json(std::move(analysis));
    });
}

}  // namespace gas_app::commands::analysis
