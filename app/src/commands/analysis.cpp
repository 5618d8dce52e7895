/*
 * Answers survey_analyze with the whole analysis as JSON text. The bulky routes and points are
 * taken out of the record first, the small rest becomes a Json value, and while that is written
 * the bulk is streamed into its place. The two analysis_json overloads share this path and differ
 * in the source of the points: one has them ready, the other converts readings one by one. Both
 * free a flight's source once it is written, so each flight can be written only once.
 */
#include "common.hpp"

#include <gas_app/commands/analysis.hpp>

#include <gas_core/base/json_fast.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/tracks/track.hpp>

#include <array>
#include <optional>
#include <vector>

namespace gas_app::commands::analysis {

namespace {

using gas_core::json::Json;
using gas_core::json::to_json;

// The answer text: the points are many and small, so they are written field by field
// through the quick writer; the quality classes' texts are made once.
class Writer : public gas_core::json::fast::Writer {
public:
    explicit Writer(std::size_t expected) : gas_core::json::fast::Writer(expected) {
        // The bound and the size of class_names_ go together: values 0 to 5 fill its six places.
        for (int i = 0; i <= 5; ++i) {
            class_names_[i] = gas_core::json::write_compact(to_json(static_cast<gas_core::quality::QualityClass>(i)));
        }
    }

    void optional(const std::optional<double>& d) {
        if (d) repeated(*d);
        else put("null", 4);
    }

    // The number after each literal is its length in bytes, so text and number must change
    // together: {"seq": is 7.
    void point(const gas_core::analysis::Point& p) {
        // 11 keys and their values: well below this.
        ensure(512);
        put("{\"seq\":", 7);
        integer(p.seq);
        put(",\"t\":", 5);
        integer(p.t);
        put(",\"lat\":", 7);
        number(p.lat);
        put(",\"lon\":", 7);
        number(p.lon);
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
        // A class value outside the table, including a negative one that the cast makes huge, goes
        // through the general writer instead.
        if (q < class_names_.size() && !class_names_[q].empty()) {
            raw(class_names_[q]);
        } else {
            value(to_json(p.q));
        }
        // The class text has no fixed length, so room is asked for again. The literals left take
        // at most 6 + 5 + 5 + 1 = 17 bytes, which leaves 47 for the number.
        ensure(64);
        put(",\"sc\":", 6);
        if (p.sc) {
            if (*p.sc) put("true", 4);
            else put("false", 5);
        } else {
            put("null", 4);
        }
        // Unlike sc, which is written as null when absent, o is left out altogether.
        if (p.o) {
            put(",\"o\":", 5);
            repeated(*p.o);
        }
        put("}", 1);
    }

private:
    std::array<std::string, 6> class_names_;
};

// The answer from the analysis with each flight's points given by `points_of(i, writer)`:
// everything else goes through the records' own writers, the routes through their own text
// writer, and the points are written in their place.
template <class Points>
std::string write_answer(gas_core::analysis::SurveyAnalysis analysis, std::size_t point_count, Points points_of) {
    // Routes and points must leave the record before to_json, or a Json tree would be built for
    // all of them. They return to the text only where the loop meets the keys "tracks" and
    // "points".
    std::vector<gas_core::tracks::Track> routes = std::move(analysis.tracks);
    analysis.tracks.clear();
    for (auto& f : analysis.flights) f.points.clear();
    const Json shape = to_json(analysis);
    const std::size_t flights = analysis.flights.size();

    // A size estimate, not a limit on the points: 1000 points give 4096 + 136000 = 140096 bytes.
    Writer w(4096 + point_count * 136);
    w.lit("{");
    bool first_key = true;
    for (const auto& [k, v] : shape.items()) {
        if (!first_key) w.lit(",");
        first_key = false;
        w.key(k);
        if (k == "tracks") {
            w.append_text([&](std::string& out) { gas_core::tracks::append_bridge_list(out, routes); });
            continue;
        }
        // Points are matched to flights by index, so a list of another length cannot be paired and
        // is written as it stands.
        if (k != "flights" || !v.is_array() || v.size() != flights) {
            w.value(v);
            continue;
        }
        w.lit("[");
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) w.lit(",");
            const Json& flight = v[i];
            if (!flight.is_object()) {
                w.value(flight);
                continue;
            }
            w.lit("{");
            bool first = true;
            for (const auto& [fk, fv] : flight.items()) {
                if (!first) w.lit(",");
                first = false;
                w.key(fk);
                if (fk != "points") {
                    w.value(fv);
                    continue;
                }
                w.lit("[");
                // The callback writes the commas between its points; the brackets belong here, so
                // a flight without points gives [].
                points_of(i, w);
                w.lit("]");
            }
            w.lit("}");
        }
        w.lit("]");
    }
    w.lit("}");
    return w.take();
}

}  // namespace

std::string analysis_json(gas_core::analysis::SurveyAnalysis analysis) {
    std::vector<std::vector<gas_core::analysis::Point>> points;
    points.reserve(analysis.flights.size());
    std::size_t count = 0;
    for (auto& f : analysis.flights) {
        count += f.points.size();
        // One entry is pushed for every flight, even an empty one, so that points[i] stays with
        // flight i.
        points.push_back(std::move(f.points));
    }
    return write_answer(std::move(analysis), count, [&](std::size_t i, Writer& w) {
        for (std::size_t j = 0; j < points[i].size(); ++j) {
            if (j) w.lit(",");
            w.point(points[i][j]);
        }
        // Swapping with a temporary releases the memory at once, whereas clear() would keep the
        // capacity.
        std::vector<gas_core::analysis::Point>().swap(points[i]);
    });
}

std::string analysis_json(gas_core::analysis::AnalysisOfReadings analysis) {
    std::size_t count = 0;
    // The count only sizes the buffer. Readings and analysed flights are parallel lists: entry i
    // of both must be the same flight.
    for (std::size_t i = 0; i < analysis.analysis.flights.size() && i < analysis.flights.size(); ++i) {
        count += analysis.flights[i].measurements.size();
    }
    // Only the inner analysis is moved away below, so these references to its neighbours stay
    // valid while the points are written.
    auto& flights = analysis.flights;
    const auto& settings = analysis.settings;
    return write_answer(std::move(analysis.analysis), count, [&](std::size_t i, Writer& w) {
        const auto& readings = flights[i].measurements;
        for (std::size_t j = 0; j < readings.size(); ++j) {
            if (j) w.lit(",");
            // Each point exists only while it is written, so the full list of points is never held
            // beside the readings.
            w.point(gas_core::analysis::point_of(readings[j], settings));
        }
        // Written: the flight's readings are not needed any more, and their memory serves
        // the rest of the answer.
        std::vector<gas_core::Measurement>().swap(flights[i].measurements);
    });
}

void add_commands(CommandTable& table) {
    // Runs as a runtime task, which keeps the store reads and the analysis off the thread that
    // invoked the command.
    table.add("survey_analyze", Runs::runtime, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto survey, c.state->store.survey(object_id, survey_id));
        GAS_TRY_ASSIGN(auto analysis, gas_core::analysis::analyze_readings(c.state->store, survey));
        // The text is already complete JSON and goes out as the answer without passing through
        // reply().
        return analysis_json(std::move(analysis));
    });
}

}  // namespace gas_app::commands::analysis
