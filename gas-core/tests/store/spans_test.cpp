// The spans kept beside a survey: taken from them while the log is that very file, read
// from the log otherwise; the stored records are the same either way.

#include <gas_core/base/files.hpp>
#include <gas_core/store/store.hpp>

#include "store/spans.hpp"

#include <support/matchers.hpp>
#include <support/survey_store.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace gas_core;
using namespace gas_core::store;

class SpansTest : public SurveyStoreTest {
protected:
    SpansTest() : SurveyStoreTest("gas-spans-") {}

    // A BLV export of three readings from `hh:mm:00` local time; the same length for every hour.
    static std::string blv_text(int hour, int minute = 0) {
        std::string text = "Num,TIME,Longitude,Latitude,Height,Data,Light,Distance,GPS,Rotation\r\n";
        for (int i = 0; i < 3; ++i) {
            text += fmt::format("{},2025-03-14 {:02}:{:02}:{:02},37.5,55.7,20,{},500,30,9,0\r\n", i + 1, hour, minute,
                                i, 100 + i);
        }
        return text;
    }
    fs::path log(const std::string& name, int hour) {
        const fs::path p = dir_ / "in" / name;
        put(p, blv_text(hour));
        return p;
    }
    void add(Survey& survey, const std::string& name, int hour) {
        ASSERT_THAT(store_->add_flight(survey, log(name, hour), devices::DeviceProfile::blv_ch4_400()), IsOk());
    }
    // The spans as the logs read now.
    std::vector<FlightSpan> read_spans(const Survey& survey) const {
        std::vector<FlightSpan> out;
        for (const auto& f : survey.flights) {
            FlightSpan span;
            if (auto read = devices::read_flight(*store_->log_path(survey, f.stored), f.profile)) {
                span = FlightSpan{read->started(), read->ended()};
            }
            out.push_back(span);
        }
        return out;
    }
    fs::path dir(const Survey& survey) const { return *store_->survey_dir(survey.object_id, survey.id); }
    fs::path notes(const Survey& survey) const { return dir(survey) / spans::kFileName; }
};

TEST_F(SpansTest, TakenOnlyFromTheVeryLogFile) {
    add(survey_, "a.csv", 10);
    add(survey_, "b.csv", 11);
    ASSERT_TRUE(fs::exists(notes(survey_)));
    const auto notes_read = spans::read(dir(survey_));
    ASSERT_EQ(notes_read.size(), 2u);
    for (const auto& f : survey_.flights)
        EXPECT_EQ(notes_read.at(f.stored).identity, files::file_identity(*store_->log_path(survey_, f.stored)));
    const std::vector<FlightSpan> real = read_spans(survey_);
    EXPECT_EQ(store_->flight_spans(survey_), real);

    // While a log is unchanged its span is the noted one: a span put there by hand shows.
    const FlightSpan forged{Instant{1, 0}, Instant{2, 0}};
    const auto forge = [&] {
        spans::Notes kept;
        for (const auto& f : survey_.flights) {
            kept[f.stored] = spans::Note{*files::file_identity(*store_->log_path(survey_, f.stored)),
                                         spans::profile_key(f.profile), forged};
        }
        spans::write(dir(survey_), survey_, kept);
        ASSERT_EQ(store_->flight_spans(survey_), std::vector<FlightSpan>({forged, forged}));
    };
    forge();

    Survey other = *store_->create_survey(survey_.object_id, Date{2026, 6, 26}, "", {});
    add(other, "a.csv", 14);
    add(other, "b.csv", 15);
    const fs::path a = *store_->log_path(survey_, "a.csv");
    // What changes the first log or its reading, or every note.
    struct Change {
        const char* what;
        bool every_note;
        std::function<void(Survey&)> make;
    };
    const Change changes[] = {
        {"a log rewritten in place, its size the same and its time set back", false,
         [&](Survey&) {
             const auto time = fs::last_write_time(a);
             std::ofstream(a, std::ios::binary | std::ios::in) << blv_text(12);
             fs::last_write_time(a, time);
         }},
        {"a log replaced by another of the same size and time", false,
         [&](Survey&) {
             const auto time = fs::last_write_time(a);
             put(dir_ / "swap.csv", blv_text(9, 30));
             fs::last_write_time(dir_ / "swap.csv", time);
             fs::rename(dir_ / "swap.csv", a);
         }},
        {"a flight read with another profile", false,
         [&](Survey& s) { s.flights[0].profile.utc_offset_minutes += 60; }},
        {"the notes cut short", true, [&](Survey& s) { fs::resize_file(notes(s), fs::file_size(notes(s)) - 1); }},
        {"the notes edited by hand", true,
         [&](Survey& s) {
             std::string text = files::read_file(notes(s)).value();
             text[text.find("\t1.000000000\t") + 1] = '5';
             put(notes(s), text);
         }},
        {"the notes of another survey, for logs of the same names", true,
         [&](Survey& s) { put(notes(s), files::read_file(notes(other)).value()); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        forge();
        // A change within the clock's tick of the noting still shows (the change time).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Survey changed = survey_;
        c.make(changed);
        const auto spans = store_->flight_spans(changed);
        const auto now = read_spans(changed);
        EXPECT_EQ(spans[0], now[0]);
        EXPECT_NE(spans[0], forged);
        EXPECT_EQ(spans[1], c.every_note ? now[1] : forged);
    }
}

// The order of the flights, and so every stored record, is the same with the notes as
// when every log is read again.
TEST_F(SpansTest, RecordsAreTheSameWithOrWithoutNotes) {
    Survey with = survey_;
    Survey without = *store_->create_survey(survey_.object_id, survey_.date, survey_.title, {});
    const std::pair<const char*, int> logs[] = {
        {"noon.csv", 12}, {"ten.csv", 10}, {"ten-too.csv", 10}, {"eleven.csv", 11}};
    for (const auto& [name, hour] : logs) {
        add(with, name, hour);
        fs::remove(notes(without));
        add(without, name, hour);
    }
    // A stored log that stops reading goes first in both.
    put(*store_->log_path(with, "eleven.csv"), "garbage");
    put(*store_->log_path(without, "eleven.csv"), "garbage");
    add(with, "late.csv", 13);
    fs::remove(notes(without));
    add(without, "late.csv", 13);

    EXPECT_EQ(with.flights, without.flights);
    ASSERT_EQ(with.flights.size(), 5u);
    EXPECT_EQ(with.flights[0].stored, "eleven.csv");
    EXPECT_EQ(with.flights[1].stored, "ten.csv");
    EXPECT_EQ(with.flights[4].stored, "late.csv");
    EXPECT_EQ(store_->survey(with.object_id, with.id)->flights, store_->survey(without.object_id, without.id)->flights);
    EXPECT_EQ(store_->flight_spans(with), read_spans(with));
}

}  // namespace
