#include <gas_core/analysis/answer.hpp>

#include <gas_core/analysis/codecs.hpp>
#include <gas_core/base/files.hpp>
#include <gas_core/base/json_fast.hpp>
#include <gas_core/tracks/track.hpp>

#include <type_traits>
#include <vector>

namespace gas_core::analysis {

namespace {

using json::fast::Writer;

// The answer's text apart from its points and routes, and the places where they go: each
// piece of the text with what follows it.
struct Frame {
    enum class Then { Points, Routes, End };
    struct Piece {
        std::size_t end = 0;  // of the piece in `text`
        Then then = Then::End;
        std::size_t flight = 0;  // whose points follow
    };
    std::string text;
    std::vector<Piece> pieces;
};

// Writes the analysis through its tables, leaving out the map points of each flight and the
// routes: their places are marked instead.
struct FrameMarks {
    std::vector<Frame::Piece> pieces;
    std::size_t flight = 0;

    void mark(Writer& w, Frame::Then then, std::size_t whose) { pieces.push_back({w.size(), then, whose}); }
    void write(Writer& w, const std::vector<Point>&) {
        w.lit("[");
        mark(w, Frame::Then::Points, flight++);
        w.lit("]");
    }
    void write(Writer& w, const std::vector<tracks::Track>&) { mark(w, Frame::Then::Routes, 0); }
};

// The frame of an analysis whose flights have no points and no routes.
Frame frame_of(const SurveyAnalysis& analysis) {
    Writer w(4096);
    FrameMarks marks;
    json::fast::write(w, analysis, marks);
    marks.mark(w, Frame::Then::End, 0);
    return Frame{w.take(), std::move(marks.pieces)};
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
std::string write_with(SurveyAnalysis analysis, Points& points) {
    std::vector<tracks::Track> routes = std::move(analysis.tracks);
    analysis.tracks.clear();
    for (auto& f : analysis.flights) f.points.clear();
    const Frame frame = frame_of(analysis);
    analysis = {};  // all in the frame now

    Writer w(frame.text.size() + tracks::bridge_list_room(routes) + points_room(frame, points));
    std::size_t start = 0;
    for (const auto& piece : frame.pieces) {
        w.raw(std::string_view(frame.text).substr(start, piece.end - start));
        start = piece.end;
        if (piece.then == Frame::Then::Routes) {
            w.append_text([&](std::string& out) { tracks::append_bridge_list(out, routes); });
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
    files::release_used_pages(list.data(), passed * sizeof(T));
}

// Points made already, one list per flight.
struct MadePoints {
    std::vector<std::vector<Point>> lists;

    std::size_t count(std::size_t i) const { return lists[i].size(); }
    void write(std::size_t i, std::size_t j, Writer& w) const { json::fast::write(w, lists[i][j]); }
    void passed(std::size_t i, std::size_t j) { release_passed(lists[i], j); }
    void done(std::size_t i) { std::vector<Point>().swap(lists[i]); }
};

// Points made from each flight's readings as they are written.
struct PointsOfReadings {
    std::vector<devices::Flight>& flights;
    const settings::AnalysisSettings& settings;

    std::size_t count(std::size_t i) const { return i < flights.size() ? flights[i].measurements.size() : 0; }
    void write(std::size_t i, std::size_t j, Writer& w) const {
        json::fast::write(w, point_of(flights[i].measurements[j], settings));
    }
    void passed(std::size_t i, std::size_t j) { release_passed(flights[i].measurements, j); }
    void done(std::size_t i) {
        if (i < flights.size()) std::vector<Measurement>().swap(flights[i].measurements);
    }
};

}  // namespace

std::string write_answer(SurveyAnalysis analysis) {
    MadePoints points;
    points.lists.reserve(analysis.flights.size());
    for (auto& f : analysis.flights) points.lists.push_back(std::move(f.points));
    return write_with(std::move(analysis), points);
}

std::string write_answer(AnalysisOfReadings analysis) {
    PointsOfReadings points{analysis.flights, analysis.settings};
    return write_with(std::move(analysis.analysis), points);
}

}  // namespace gas_core::analysis
